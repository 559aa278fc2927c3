/*
 * Checks how frames are composed and shown, using random pictures so that a misplaced pixel is
 * very likely to show up. The frame tests compare ui::compose_frame with a second, separate
 * per-pixel composition and pin the geometry of the piece and frame tables. The stage tests fill
 * the picture holders, draw through ui::Stage, and look at what a recording presenter saw at each
 * present. That presenter reads the stage image from the same controls the stage draws into, so
 * both must be built on one Controls object.
 */
#include <gtest/gtest.h>

#include "independent_frames.h"
#include "random_image.h"
#include "ui/frames.h"
#include "ui/pictures.h"
#include "ui/stage.h"

namespace {

using ui::Frame;
using ui::Image32;
using ui::Pixel;

class FrameTest : public ::testing::TestWithParam<Frame> {};

TEST_P(FrameTest, MatchesAnIndependentPerPixelComposition) {
  const Image32 mask = random_image(480, 470, 21);
  const Image32 colour = random_image(480, 470, 22);
  // One background larger than the stage, one smaller: the white clear
  // shows where it does not reach.
  for (const Image32& back : {random_image(600, 400, 23), random_image(300, 200, 24)}) {
    Image32 stage = random_image(553, 369, 25);  // leftovers of an earlier frame
    ui::compose_frame(stage, back, mask, colour, GetParam());
    // Mismatches are counted rather than asserted one by one, so a bad composition gives one
    // failure line and not up to 553 * 369 = 204057.
    int wrong = 0;
    for (int y = 0; y < stage.height; ++y)
      for (int x = 0; x < stage.width; ++x)
        wrong += stage.at(x, y) !=
                 independent_frames::expected_pixel(x, y, back, mask, colour, GetParam());
    EXPECT_EQ(wrong, 0) << "background " << back.width << "x" << back.height;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFrames, FrameTest,
                         ::testing::Values(Frame::moto, Frame::kone, Frame::pomu, Frame::shippai),
                         [](const auto& info) { return std::string(ui::frame(info.param).name); });

TEST(FrameLayout, SheetsAreAtLeast480By470AndFramesStayOnTheStage) {
  int sheet_right = 0, sheet_bottom = 0;
  for (const auto& p : ui::kPieces) {
    sheet_right = std::max(sheet_right, p.sheet.right());
    sheet_bottom = std::max(sheet_bottom, p.sheet.bottom());
  }
  EXPECT_EQ(sheet_right, 480);
  EXPECT_EQ(sheet_bottom, 470);

  // The minimums start far beyond any stage position, so the first piece replaces them. The
  // extremes checked below, 110 to 540 across and 20 to 290 down, lie inside the 553x369 stage.
  int left = 10000, top = 10000, right = 0, bottom = 0;
  for (const auto& f : ui::kFrames) {
    for (int i = 0; i < f.count; ++i) {
      // A frame's entry gives only the place on the stage; the size comes from the piece's
      // rectangle on the sheet.
      const auto& r = ui::piece(f.pieces[i].piece).sheet;
      left = std::min(left, f.pieces[i].x);
      top = std::min(top, f.pieces[i].y);
      right = std::max(right, f.pieces[i].x + r.w);
      bottom = std::max(bottom, f.pieces[i].y + r.h);
    }
  }
  EXPECT_EQ(left, 110);
  EXPECT_EQ(top, 20);
  EXPECT_EQ(right, 540);
  EXPECT_EQ(bottom, 290);
}

TEST(FrameLayout, OnlyTheTwoKnownStripsAreSharedBetweenPieces) {
  struct Overlap {
    std::string a, b;
    ui::Rect r;
  };
  std::vector<Overlap> found;
  for (std::size_t i = 0; i < ui::kPieces.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a piece with itself, and it fixes the
    // order of the names in a found pair.
    for (std::size_t j = i + 1; j < ui::kPieces.size(); ++j) {
      const ui::Rect& a = ui::kPieces[i].sheet;
      const ui::Rect& b = ui::kPieces[j].sheet;
      // The intersection runs from the larger left and top to the smaller right and bottom. For
      // misspiece1 and strikerup that is x 0 to 120 and y 200 to 210, stored as 120 wide and 10
      // high. The strict comparison leaves out pieces that merely touch.
      const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
      const int x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
      if (x0 < x1 && y0 < y1)
        found.push_back({ui::kPieces[i].name, ui::kPieces[j].name, {x0, y0, x1 - x0, y1 - y0}});
    }
  }
  // This must stop the test on a mismatch, since the lines below index both entries.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].a + "/" + found[0].b, "misspiece1/strikerup");
  EXPECT_EQ(found[0].r.x, 0);
  EXPECT_EQ(found[0].r.y, 200);
  EXPECT_EQ(found[0].r.w, 120);
  EXPECT_EQ(found[0].r.h, 10);
  EXPECT_EQ(found[1].a + "/" + found[1].b, "misspiece2/strikerup");
  EXPECT_EQ(found[1].r.x, 130);
  EXPECT_EQ(found[1].r.y, 200);
  EXPECT_EQ(found[1].r.w, 50);
  EXPECT_EQ(found[1].r.h, 20);
}

// Records the stage image as it is at each present.
class RecordingPresenter final : public ui::Presenter {
 public:
  // Keeps a reference, so the controls must outlive the presenter.
  explicit RecordingPresenter(const ui::Controls& c) : controls_(c) {}
  void present(const ui::Rect& changed) override {
    // Stored during the call, because the next draw composes into Picture1 again. Both vectors
    // grow together: index i means the same draw in each.
    shown.push_back(controls_.picture(ui::PictureId::Picture1));
    hints.push_back(changed);
  }
  std::vector<Image32> shown;
  std::vector<ui::Rect> hints;

 private:
  const ui::Controls& controls_;
};

// Random sheets and a background of the given size in the holders; `seed`
// picks the pictures.
void put_random_pictures(ui::Controls& controls, int seed, int back_w, int back_h) {
  // Picture2 is the colour sheet, Picture3 the mask and Picture4 the background. A call uses up
  // seeds seed to seed + 2.
  controls.put_picture(ui::PictureId::Picture2, random_image(480, 470, seed));
  controls.put_picture(ui::PictureId::Picture3, random_image(480, 470, seed + 1));
  controls.put_picture(ui::PictureId::Picture4, random_image(back_w, back_h, seed + 2));
}

// Frame `f` composed on its own from the holders, pixel by pixel.
int wrong_pixels(const Image32& shown, const ui::Controls& controls, Frame f) {
  // The expected pixels come from the holders as they are now, so an image composed before a
  // picture was replaced can't be checked this way.
  int wrong = 0;
  for (int y = 0; y < 369; ++y)
    for (int x = 0; x < 553; ++x)
      wrong += shown.at(x, y) !=
               independent_frames::expected_pixel(x, y, controls.picture(ui::PictureId::Picture4),
                                                  controls.picture(ui::PictureId::Picture3),
                                                  controls.picture(ui::PictureId::Picture2), f);
  return wrong;
}

TEST(Stage, DrawComposesIntoPicture1ThenPresentsIt) {
  ui::Controls controls;
  put_random_pictures(controls, 31, 553, 369);
  RecordingPresenter presenter(controls);
  ui::Stage stage(controls, presenter);
  stage.draw(Frame::kone);
  stage.draw(Frame::shippai);  // a strike tick: both frames reach the screen
  ASSERT_EQ(presenter.shown.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Frame f = i == 0 ? Frame::kone : Frame::shippai;
    EXPECT_EQ(wrong_pixels(presenter.shown[i], controls, f), 0) << ui::frame(f).name;
  }
}

// What the stage tells the screen may have changed: everything at first,
// nothing for the same frame again, and never less than what did change.
TEST(Stage, TheChangeItReportsCoversEveryPixelThatChanged) {
  ui::Controls controls;
  put_random_pictures(controls, 41, 600, 400);
  RecordingPresenter presenter(controls);
  ui::Stage stage(controls, presenter);
  // Holds repeats (moto, pomu) as well as returns to a frame shown earlier.
  const Frame sequence[] = {Frame::moto, Frame::moto, Frame::kone, Frame::shippai, Frame::kone,
                            Frame::pomu, Frame::pomu, Frame::moto, Frame::shippai, Frame::moto};
  for (Frame f : sequence) stage.draw(f);
  ASSERT_EQ(presenter.shown.size(), std::size(sequence));
  EXPECT_GE(presenter.hints[0].w, 553);
  EXPECT_GE(presenter.hints[0].h, 369);
  EXPECT_TRUE(presenter.hints[1].w <= 0 || presenter.hints[1].h <= 0) << "moto again";
  for (std::size_t i = 1; i < presenter.shown.size(); ++i) {
    const ui::Rect& r = presenter.hints[i];
    int outside = 0, inside = 0;
    for (int y = 0; y < 369; ++y)
      for (int x = 0; x < 553; ++x) {
        // The bool adds 0 or 1 to whichever counter the reported rectangle selects.
        const bool changed = presenter.shown[i].at(x, y) != presenter.shown[i - 1].at(x, y);
        (r.contains(x, y) ? inside : outside) += changed;
      }
    EXPECT_EQ(outside, 0) << "present " << i;
    // Without this, a stage that never changed its image would pass; repeated frames are exempt.
    if (sequence[i] != sequence[i - 1]) {
      EXPECT_GT(inside, 0) << "present " << i;
    }
  }
}

// A picture put in anew is taken up by the next frame, even the same one
// again: nothing may stand on the stage from the old pictures.
TEST(Stage, ANewPictureIsTakenUpByTheSameFrameDrawnAgain) {
  ui::Controls controls;
  put_random_pictures(controls, 51, 600, 400);
  RecordingPresenter presenter(controls);
  ui::Stage stage(controls, presenter);
  stage.draw(Frame::moto);
  stage.draw(Frame::moto);
  // Smaller than the 600x400 background before it, so old pixels left beyond 300x200 would be
  // counted as wrong.
  controls.put_picture(ui::PictureId::Picture4, random_image(300, 200, 54));
  stage.draw(Frame::moto);
  ASSERT_EQ(presenter.shown.size(), 3u);
  EXPECT_GE(presenter.hints[2].w, 553) << "new pictures: the whole stage may differ";
  EXPECT_GE(presenter.hints[2].h, 369);
  EXPECT_EQ(wrong_pixels(presenter.shown[2], controls, Frame::moto), 0);
}

// Notes the order of the loads and makes each image ten pixels wider than the last, so a holder's
// width tells which load filled it: neko2.jpg, the second, gives 20 in Picture3.
class ListingSource final : public ui::PictureSource {
 public:
  std::vector<std::string> files;
  ui::Image32 load(const std::string& file) override {
    files.push_back(file);
    return Image32(static_cast<int>(files.size()) * 10, 5);
  }
};

TEST(Stage, PicturesLoadInOrderAndHoldersTakeTheirSize) {
  ui::Controls controls;
  ListingSource source;
  ui::load_pictures(controls, source);
  EXPECT_EQ(source.files, (std::vector<std::string>{"neko1.jpg", "neko2.jpg", "back.jpg"}));
  EXPECT_EQ(controls.picture(ui::PictureId::Picture2).width, 10);
  EXPECT_EQ(controls.picture(ui::PictureId::Picture3).width, 20);
  EXPECT_EQ(controls.picture(ui::PictureId::Picture4).width, 30);
}

}  // namespace
