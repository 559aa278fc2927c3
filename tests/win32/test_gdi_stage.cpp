// The GDI stage against our own BitBlt: the same frames from the same random
// pictures must come out the same, pixel for pixel.
#include <gtest/gtest.h>

#include "random_image.h"
#include "ui/frames.h"
#include "ui/raster.h"
#include "ui/win32/gdi_stage.h"

namespace {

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
    ui::win32::GdiTarget target(*stage,
                                {nullptr, colour_dib.get(), mask_dib.get(), back_dib.get()});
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
    ui::win32::GdiTarget target(*stage, {nullptr, src_dib.get(), nullptr, nullptr});
    target.blit(b.x, b.y, b.w, b.h, PictureId::Picture2, b.sx, b.sy, rop);
    EXPECT_EQ(differing(pixels_of(*stage), expected), 0)
        << "rop " << std::hex << static_cast<unsigned>(rop);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, GdiBlock, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiTarget, ClearsToTheColourAndSkipsAMissingHolder) {
  auto stage = dib_of(random_image(40, 30, 51));
  ui::win32::GdiTarget target(*stage, {nullptr, nullptr, nullptr, nullptr});
  target.clear(ui::rgb(12, 34, 56));
  target.blit(0, 0, 40, 30, PictureId::Picture4, 0, 0, Rop::SrcCopy);
  EXPECT_EQ(differing(pixels_of(*stage), Image32(40, 30, ui::rgb(12, 34, 56))), 0);
}

class CountingPresenter final : public ui::Presenter {
 public:
  void present(const ui::Rect& changed) override {
    ++count;
    last = changed;
  }
  int count = 0;
  ui::Rect last;
};

bool covers_the_stage(const ui::Rect& r) {
  return r.x <= 0 && r.y <= 0 && r.right() >= 553 && r.bottom() >= 369;
}

TEST(GdiStage, DrawsIntoPicture1AndPresentsOncePerFrame) {
  ui::Controls controls;
  controls.put_picture(PictureId::Picture2, random_image(480, 470, 61));
  controls.put_picture(PictureId::Picture3, random_image(480, 470, 62));
  controls.put_picture(PictureId::Picture4, random_image(560, 380, 63));
  CountingPresenter presenter;
  ui::win32::GdiStage stage(controls, presenter);
  int presents = 0;
  for (Frame f : {Frame::moto, Frame::shippai, Frame::kone, Frame::pomu}) {
    stage.draw(f);
    Image32 expected(553, 369);
    ui::compose_frame(expected, controls.picture(PictureId::Picture4),
                      controls.picture(PictureId::Picture3), controls.picture(PictureId::Picture2),
                      f);
    EXPECT_EQ(differing(controls.picture(PictureId::Picture1), expected), 0) << ui::frame(f).name;
    EXPECT_EQ(presenter.count, ++presents);
  }
}

// Only the part the frame walk can change is copied out and presented: the
// whole stage at first, nothing for the same frame again, the pieces of both
// frames for another. Picture1 stays whole and right throughout.
TEST(GdiStage, PresentsWhereTheFrameCanDiffer) {
  ui::Controls controls;
  controls.put_picture(PictureId::Picture2, random_image(480, 470, 65));
  controls.put_picture(PictureId::Picture3, random_image(480, 470, 66));
  controls.put_picture(PictureId::Picture4, random_image(560, 380, 67));
  CountingPresenter presenter;
  ui::win32::GdiStage stage(controls, presenter);
  auto expected = [&](Frame f) {
    Image32 image(553, 369);
    ui::compose_frame(image, controls.picture(PictureId::Picture4),
                      controls.picture(PictureId::Picture3), controls.picture(PictureId::Picture2),
                      f);
    return image;
  };
  stage.draw(Frame::kone);
  EXPECT_TRUE(covers_the_stage(presenter.last));
  stage.draw(Frame::kone);
  EXPECT_EQ(presenter.last.w * presenter.last.h, 0);
  EXPECT_EQ(differing(controls.picture(PictureId::Picture1), expected(Frame::kone)), 0);
  stage.draw(Frame::pomu);
  // pomu's mallet comes down from x 210, kone's kneader starts at 110.
  EXPECT_EQ(presenter.last.x, 110);
  EXPECT_EQ(presenter.last.y, 20);
  EXPECT_FALSE(covers_the_stage(presenter.last));
  EXPECT_EQ(differing(controls.picture(PictureId::Picture1), expected(Frame::pomu)), 0);
}

TEST(GdiStage, TakesUpAPictureThatWasPutInAnew) {
  ui::Controls controls;
  controls.put_picture(PictureId::Picture2, random_image(480, 470, 71));
  controls.put_picture(PictureId::Picture3, random_image(480, 470, 72));
  controls.put_picture(PictureId::Picture4, random_image(560, 380, 73));
  CountingPresenter presenter;
  ui::win32::GdiStage stage(controls, presenter);
  stage.draw(Frame::moto);
  controls.put_picture(PictureId::Picture4, random_image(200, 100, 74));
  stage.draw(Frame::moto);
  EXPECT_TRUE(covers_the_stage(presenter.last)) << "new pictures change the whole stage";
  Image32 expected(553, 369);
  ui::compose_frame(expected, controls.picture(PictureId::Picture4),
                    controls.picture(PictureId::Picture3), controls.picture(PictureId::Picture2),
                    Frame::moto);
  EXPECT_EQ(differing(controls.picture(PictureId::Picture1), expected), 0);
}

}  // namespace
