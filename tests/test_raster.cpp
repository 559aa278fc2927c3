/*
 * Checks ui::BitBlt against a slow reference that decides pixel by pixel what a clipped block
 * should leave behind. Each table case runs with every raster operation on small random pictures,
 * and the whole destination is compared, so stray writes outside the block show up too. Separate
 * tests cover the operation codes, drawing a mask and then a colour sheet, and a copy within one
 * picture.
 */
#include <gtest/gtest.h>

#include "random_image.h"
#include "ui/raster.h"

namespace {

using ui::Image32;
using ui::Pixel;
using ui::Rop;

// d is the pixel already there and s the one drawn over it. The last return serves only a value
// outside the three operations.
Pixel apply(Rop rop, Pixel d, Pixel s) {
  switch (rop) {
    case Rop::SrcCopy: return s;
    case Rop::SrcPaint: return d | s;
    case Rop::SrcAnd: return d & s;
  }
  return d;
}

// The reference: walk every destination pixel and ask whether the block, with
// its source, covers it.
Image32 reference(const Image32& before, int x, int y, int w, int h, const Image32& src, int sx,
                  int sy, Rop rop) {
  // Pixels are read from before and written to out, so no result depends on the order of the walk.
  Image32 out = before;
  for (int dy = 0; dy < out.height; ++dy) {
    for (int dx = 0; dx < out.width; ++dx) {
      const int bx = dx - x, by = dy - y;
      // A zero or negative size draws nothing: with w = -3, a bx that is not below 0 is already >=
      // w.
      if (bx < 0 || by < 0 || bx >= w || by >= h) continue;
      const int px = sx + bx, py = sy + by;
      // Parts of the block outside the source leave the destination alone. In source_left_top, x =
      // 3 and sx = -2, so column 3 would read source column -2 and the first column drawn is 5.
      if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
      out.at(dx, dy) = apply(rop, before.at(dx, dy), src.at(px, py));
    }
  }
  return out;
}

struct BlitCase {
  const char* name;
  int x, y, w, h, sx, sy;
};

void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class BitBltTest : public ::testing::TestWithParam<std::tuple<BlitCase, Rop>> {};

TEST_P(BitBltTest, MatchesTheBitwiseFormulaWithClipping) {
  const auto& [c, rop] = GetParam();
  const Image32 dst0 = random_image(13, 9, 1);
  const Image32 src = random_image(11, 7, 2);
  Image32 dst = dst0;
  ui::BitBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, rop);
  EXPECT_EQ(dst.pixels, reference(dst0, c.x, c.y, c.w, c.h, src, c.sx, c.sy, rop).pixels);
}

// The destination is 13 x 9 and the source 11 x 7. In larger_shifted both are clipped: column 0 is
// 4 into the block and reads source column 6, so only columns 0 to 4 are drawn, and by the same
// sum only rows 0 and 1.
const BlitCase kBlitCases[] = {
    {"inside", 2, 1, 5, 4, 3, 2},
    {"left_edge", -3, 2, 6, 3, 0, 0},
    {"top_edge", 4, -2, 3, 5, 1, 0},
    {"right_edge", 10, 3, 6, 2, 0, 1},
    {"bottom_edge", 1, 7, 4, 6, 0, 0},
    {"source_left_top", 3, 3, 5, 4, -2, -1},
    {"source_right_bottom", 0, 0, 6, 6, 8, 4},
    {"larger_than_both", 0, 0, 1500, 1000, 0, 0},
    {"larger_shifted", -4, -4, 1500, 1000, 2, 1},
    {"entirely_outside", 20, 20, 5, 5, 0, 0},
    {"empty_block", 2, 2, 0, 3, 0, 0},
    {"negative_size", 2, 2, -3, 3, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BitBltTest,
                         ::testing::Combine(::testing::ValuesIn(kBlitCases),
                                            ::testing::Values(Rop::SrcCopy, Rop::SrcPaint,
                                                              Rop::SrcAnd)),
                         [](const auto& info) {
                           const Rop rop = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (rop == Rop::SrcCopy    ? "_copy"
                                   : rop == Rop::SrcPaint ? "_paint"
                                                          : "_and");
                         });

TEST(BitBlt, RopCodesAreTheClassicNumbers) {
  EXPECT_EQ(static_cast<std::uint32_t>(Rop::SrcCopy), 0x00CC0020u);
  EXPECT_EQ(static_cast<std::uint32_t>(Rop::SrcPaint), 0x00EE0086u);
  EXPECT_EQ(static_cast<std::uint32_t>(Rop::SrcAnd), 0x008800C6u);
}

// OR with black adds no bits and AND with white removes none, so this pair acts as the transparent
// part of a sprite.
TEST(BitBlt, BlackMaskAndWhiteColourLeaveTheStageUnchanged) {
  const Image32 stage0 = random_image(20, 20, 7);
  const Image32 mask(8, 8, ui::kBlack);
  const Image32 colour(8, 8, ui::kWhite);
  Image32 stage = stage0;
  ui::BitBlt(stage, 5, 6, 8, 8, mask, 0, 0, Rop::SrcPaint);
  ui::BitBlt(stage, 5, 6, 8, 8, colour, 0, 0, Rop::SrcAnd);
  EXPECT_EQ(stage.pixels, stage0.pixels);
}

// The mask must come first: OR turns the block white, then AND leaves the colour sheet's own bits.
// In the other order the block would end up white.
TEST(BitBlt, WhiteMaskShowsTheColourSheet) {
  Image32 stage = random_image(10, 10, 9);
  const Image32 mask(4, 4, ui::kWhite);
  const Image32 colour = random_image(4, 4, 10);
  ui::BitBlt(stage, 3, 3, 4, 4, mask, 0, 0, Rop::SrcPaint);
  ui::BitBlt(stage, 3, 3, 4, 4, colour, 0, 0, Rop::SrcAnd);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(stage.at(3 + x, 3 + y), colour.at(x, y));
}

TEST(BitBlt, OverlappingCopyWithinOnePictureReadsTheOldPixels) {
  const Image32 before = random_image(10, 6, 11);
  Image32 img = before;
  // Source and destination overlap: (2, 1) is written from (0, 0) but is also the source for (4,
  // 2). A plain forward copy in place would read it after it had changed.
  ui::BitBlt(img, 2, 1, 6, 4, img, 0, 0, Rop::SrcCopy);
  EXPECT_EQ(img.pixels, reference(before, 2, 1, 6, 4, before, 0, 0, Rop::SrcCopy).pixels);
}

}  // namespace

namespace {}  // namespace
