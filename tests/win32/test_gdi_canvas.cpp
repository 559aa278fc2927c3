// The canvas: the stage and fills copied exactly, text in the labels' face
// drawn from its top-left corner and only inside its clip.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win32/gdi_canvas.h"
#include "platform/win32/win32_text.h"
#include "random_image.h"

namespace {

using ui::Image32;
using ui::Pixel;
using ui::Rect;
using ui::win32::GdiCanvas;

constexpr int kW = 200, kH = 120;

struct Ink {
  int count = 0, exact = 0;
  int left = kW, top = kH, right = -1, bottom = -1;
};

// Pixels that differ from white; `exact` counts those of exactly `colour`.
Ink ink(const Image32& image, Pixel colour) {
  Ink k;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = image.at(x, y);
      if (p == ui::kWhite) continue;
      ++k.count;
      k.exact += p == colour;
      k.left = std::min(k.left, x);
      k.right = std::max(k.right, x);
      k.top = std::min(k.top, y);
      k.bottom = std::max(k.bottom, y);
    }
  return k;
}

TEST(GdiCanvas, PicksAJapaneseMinchoFace) {
  const std::wstring face = ui::win32::find_label_face();
  std::printf("[ face     ] the labels use %s\n", ui::win32::utf8(face).c_str());
  EXPECT_TRUE(face.find(L"明朝") != std::wstring::npos ||
              face.find(L"Mincho") != std::wstring::npos)
      << "face has " << face.size() << " characters";
}

TEST(GdiCanvas, StartsWhiteAndCopiesTheStageExactly) {
  GdiCanvas canvas(nullptr, kW, kH);
  EXPECT_EQ(canvas.snapshot().pixels, Image32(kW, kH).pixels);
  const Image32 stage = random_image(150, 100, 81);
  canvas.stage(stage, {20, 10, 50, 40}, 5, 60);
  const Image32 shot = canvas.snapshot();
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool copied = x >= 5 && x < 55 && y >= 60 && y < 100;
      const Pixel want = copied ? stage.at(x - 5 + 20, y - 60 + 10) : ui::kWhite;
      wrong += shot.at(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(GdiCanvas, FillsExactlyTheRectangle) {
  GdiCanvas canvas(nullptr, kW, kH);
  const Pixel blue = ui::rgb(0, 0, 192);
  canvas.fill({72, 30, 100, 17}, blue);
  const Ink k = ink(canvas.snapshot(), blue);
  EXPECT_EQ(k.count, 100 * 17);
  EXPECT_EQ(k.exact, 100 * 17);
  EXPECT_EQ(k.left, 72);
  EXPECT_EQ(k.top, 30);
  EXPECT_EQ(k.right, 171);
  EXPECT_EQ(k.bottom, 46);
}

TEST(GdiCanvas, DrawsTextFromItsTopLeftInItsColour) {
  GdiCanvas canvas(nullptr, kW, kH);
  const Pixel red = ui::rgb(255, 0, 0);
  canvas.text(27, red, "得点：", 20, 30, {0, 0, kW, kH});
  const Ink k = ink(canvas.snapshot(), red);
  EXPECT_GT(k.exact, 50) << "bold 27 px text has solid strokes";
  EXPECT_GE(k.left, 19);
  EXPECT_GE(k.top, 30);
  EXPECT_LT(k.bottom, 30 + 27 + 8);
  EXPECT_LE(k.right, 20 + canvas.text_width(27, "得点：") + 1);
}

TEST(GdiCanvas, DrawsTextOnlyInsideTheClip) {
  GdiCanvas canvas(nullptr, kW, kH);
  const Rect clip = {30, 35, 25, 12};
  canvas.text(27, ui::kBlack, "最高得点", 20, 30, clip);
  const Ink k = ink(canvas.snapshot(), ui::kBlack);
  EXPECT_GT(k.count, 20);
  EXPECT_GE(k.left, clip.x);
  EXPECT_GE(k.top, clip.y);
  EXPECT_LT(k.right, clip.right());
  EXPECT_LT(k.bottom, clip.bottom());
}

TEST(GdiCanvas, MeasuresTextByFaceSizeAndLength) {
  GdiCanvas canvas(nullptr, kW, kH);
  EXPECT_EQ(canvas.text_width(27, ""), 0);
  const int one = canvas.text_width(27, "0");
  EXPECT_GT(one, 5);
  EXPECT_GT(canvas.text_width(27, "40000"), 4 * one);
  EXPECT_GT(canvas.text_width(96, "終了"), canvas.text_width(64, "終了"));
  // Full-width characters are about one em wide.
  const int end = canvas.text_width(96, "終了");
  EXPECT_GE(end, 2 * 96 - 20);
  EXPECT_LE(end, 2 * 96 + 20);
}

// The program's own Mincho, for a Windows without any: every label's
// characters are in it (each one draws ink and is about an em wide).
TEST(GdiCanvas, TheCarriedMinchoHasEveryLabelCharacter) {
  const std::wstring face = ui::win32::carried_label_face();
  EXPECT_EQ(face, L"Quarnel Labels Mincho");
  GdiCanvas canvas(nullptr, kW, kH, face);
  // The labels' characters, written out: captions, prompt and digits.
  for (const char* text : {"得", "点", "：", "残", "り", "時", "間", "失", "敗", "終", "了",
                           "最", "高", "Ｈ", "Ｐ", "再", "ス", "タ", "ー", "ト", "＝", "[",
                           "E",  "n",  "t",  "e",  "r",  "]",  "0",  "4",  "9",  "-"}) {
    GdiCanvas clean(nullptr, kW, kH, face);
    clean.text(27, ui::kBlack, text, 20, 30, {0, 0, kW, kH});
    EXPECT_GT(ink(clean.snapshot(), ui::kBlack).count, 10) << text;
  }
  const int end = canvas.text_width(96, "終了");
  EXPECT_GE(end, 2 * 96 - 20);
  EXPECT_LE(end, 2 * 96 + 20);
}

// At scale n the window gets every back-buffer pixel as an n x n block.
TEST(GdiCanvas, PaintsTheBackBufferEnlargedPixelForPixel) {
  for (int n : {1, 2, 3}) {
    GdiCanvas canvas(nullptr, kW, kH);
    canvas.set_scale(n);
    canvas.stage(random_image(kW, kH, 7 + n), {0, 0, kW, kH}, 0, 0);
    canvas.text(27, ui::kBlack, "得点：", 20, 30, {0, 0, kW, kH});
    const Image32 small = canvas.snapshot();
    ui::win32::Dib window(kW * n, kH * n);
    // Two strokes, as two uncovered areas would come, one not on a block edge.
    canvas.paint(window.dc(), RECT{0, 0, kW * n, 31 * n + n / 2});
    canvas.paint(window.dc(), RECT{0, 31 * n + n / 2, kW * n, kH * n});
    Image32 big(kW * n, kH * n);
    window.store(big);
    int wrong = 0;
    for (int y = 0; y < kH * n; ++y)
      for (int x = 0; x < kW * n; ++x) wrong += big.at(x, y) != small.at(x / n, y / n);
    EXPECT_EQ(wrong, 0) << "scale " << n;
  }
}

}  // namespace
