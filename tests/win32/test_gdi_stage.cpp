// GDI's BitBlt against our own: the same frames from the same random
// pictures must come out the same, pixel for pixel. The game composes with
// its own; this keeps it honest against the system's raster operations.
#include <gtest/gtest.h>

#include "platform/win32/gdi_dib.h"
#include "random_image.h"
#include "ui/raster.h"
#include "ui/stage.h"

namespace {

DWORD gdi_rop(ui::Rop rop) {
  switch (rop) {
    case ui::Rop::SrcCopy: return SRCCOPY;
    case ui::Rop::SrcPaint: return SRCPAINT;
    case ui::Rop::SrcAnd: return SRCAND;
  }
  return SRCCOPY;
}

// The frame walk as GDI calls between DIB sections' device contexts: the
// stage's as the destination, the holders' as sources. Each block is clipped
// as our own BitBlt clips before GDI sees it, so nothing rests on how a
// driver treats a source rectangle that leaves its bitmap. A missing holder
// (nullptr) draws nothing.
class GdiTarget final : public ui::BlitTarget {
 public:
  GdiTarget(ui::win32::Dib& stage, std::array<const ui::win32::Dib*, ui::kPictureCount> holders)
      : stage_(stage), holders_(holders) {}

  void clear(ui::Pixel colour) override {
    const RECT all = {0, 0, stage_.width(), stage_.height()};
    HBRUSH brush = ::CreateSolidBrush(RGB(ui::red(colour), ui::green(colour), ui::blue(colour)));
    ::FillRect(stage_.dc(), &all, brush);
    ::DeleteObject(brush);
  }

  void blit(int x, int y, int w, int h, ui::PictureId source, int sx, int sy,
            ui::Rop rop) override {
    const ui::win32::Dib* src =
        source == ui::PictureId::Picture1 ? &stage_ : holders_[ui::index(source)];
    if (!src) return;
    if (!ui::ClipBlock(x, y, w, h, stage_.width(), stage_.height(), sx, sy, src->width(),
                       src->height()))
      return;
    ::BitBlt(stage_.dc(), x, y, w, h, src->dc(), sx, sy, gdi_rop(rop));
  }

 private:
  ui::win32::Dib& stage_;
  std::array<const ui::win32::Dib*, ui::kPictureCount> holders_;
};

using ui::Frame;
using ui::Image32;
using ui::PictureId;
using ui::Rop;
using ui::win32::Dib;

std::unique_ptr<Dib> dib_of(const Image32& image) {
  auto d = std::make_unique<Dib>(image.width, image.height);
  d->load(image);
  return d;
}

Image32 pixels_of(const Dib& d) {
  Image32 image(d.width(), d.height());
  d.store(image);
  return image;
}

int differing(const Image32& a, const Image32& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

class GdiFrame : public ::testing::TestWithParam<Frame> {};

TEST_P(GdiFrame, ComposesLikeOurBitBlt) {
  const Image32 colour = random_image(480, 470, 31);
  const Image32 mask = random_image(480, 470, 32);
  // A background larger than the stage and one smaller, whose edge the
  // white clear shows beyond.
  for (const Image32& back : {random_image(600, 400, 33), random_image(300, 200, 34)}) {
    const Image32 before = random_image(553, 369, 35);  // an earlier frame's leftovers
    Image32 expected = before;
    ui::compose_frame(expected, back, mask, colour, GetParam());

    auto stage = dib_of(before);
    auto back_dib = dib_of(back), mask_dib = dib_of(mask), colour_dib = dib_of(colour);
    GdiTarget target(*stage, {nullptr, colour_dib.get(), mask_dib.get(), back_dib.get()});
    ui::compose_frame(target, GetParam());
    EXPECT_EQ(differing(pixels_of(*stage), expected), 0)
        << "background " << back.width << " x " << back.height;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFrames, GdiFrame,
                         ::testing::Values(Frame::moto, Frame::kone, Frame::pomu, Frame::shippai),
                         [](const auto& info) { return std::string(ui::frame(info.param).name); });

// Blocks that stick out of the destination, the source or both, on every
// side: GDI must touch exactly the pixels our BitBlt touches.
struct Block {
  const char* name;
  int x, y, w, h, sx, sy;
};
constexpr Block kBlocks[] = {
    {"inside", 10, 20, 30, 40, 5, 6},
    {"off_the_stage_left_top", -15, -7, 40, 30, 0, 0},
    {"off_the_stage_right_bottom", 90, 50, 40, 30, 0, 0},
    {"off_the_source_left_top", 10, 10, 40, 30, -12, -9},
    {"off_the_source_right_bottom", 10, 10, 40, 30, 60, 45},
    {"larger_than_both", -5, -5, 500, 500, -3, -4},
    {"nothing_left", 10, 10, 40, 30, 80, 0},
    {"empty", 10, 10, 0, 30, 0, 0},
};

class GdiBlock : public ::testing::TestWithParam<Block> {};

TEST_P(GdiBlock, IsClippedLikeOurBitBlt) {
  const Block& b = GetParam();
  const Image32 src = random_image(70, 50, 41);
  for (Rop rop : {Rop::SrcCopy, Rop::SrcPaint, Rop::SrcAnd}) {
    const Image32 before = random_image(120, 70, 42);
    Image32 expected = before;
    ui::BitBlt(expected, b.x, b.y, b.w, b.h, src, b.sx, b.sy, rop);

    auto stage = dib_of(before);
    auto src_dib = dib_of(src);
    GdiTarget target(*stage, {nullptr, src_dib.get(), nullptr, nullptr});
    target.blit(b.x, b.y, b.w, b.h, PictureId::Picture2, b.sx, b.sy, rop);
    EXPECT_EQ(differing(pixels_of(*stage), expected), 0)
        << "rop " << std::hex << static_cast<unsigned>(rop);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, GdiBlock, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiTarget, ClearsToTheColourAndSkipsAMissingHolder) {
  auto stage = dib_of(random_image(40, 30, 51));
  GdiTarget target(*stage, {nullptr, nullptr, nullptr, nullptr});
  target.clear(ui::rgb(12, 34, 56));
  target.blit(0, 0, 40, 30, PictureId::Picture4, 0, 0, Rop::SrcCopy);
  EXPECT_EQ(differing(pixels_of(*stage), Image32(40, 30, ui::rgb(12, 34, 56))), 0);
}

}  // namespace
