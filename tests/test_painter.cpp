#include <gtest/gtest.h>

#include <sstream>

#include "random_image.h"
#include "ui/painter.h"

namespace {

using ui::LabelId;
using ui::Rect;

std::string str(const Rect& r) {
  std::ostringstream s;
  s << r.x << "," << r.y << " " << r.w << "x" << r.h;
  return s.str();
}

// Logs every call; a text is 10 px wide per byte so centring can be checked.
class RecordingCanvas final : public ui::Canvas {
 public:
  void stage(const ui::Image32&, const Rect& src, int x, int y) override {
    log.push_back("stage " + str(src) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  void fill(const Rect& r, ui::Pixel colour) override {
    std::ostringstream s;
    s << "fill " << str(r) << " #" << std::hex << (colour & 0xFFFFFF);
    log.push_back(s.str());
  }
  int text_width(int, const std::string& text) override {
    return 10 * static_cast<int>(text.size());
  }
  void text(int font_px, ui::Pixel, const std::string& text, int x, int y,
            const Rect& clip) override {
    log.push_back("text " + std::to_string(font_px) + " \"" + text + "\" at " + std::to_string(x) +
                  "," + std::to_string(y) + " clip " + str(clip));
  }
  void show(const std::vector<Rect>& changed) override {
    std::string s = "show";
    for (const Rect& r : changed) s += " " + str(r);
    log.push_back(s);
  }
  std::vector<std::string> log;
};

class Painting : public ::testing::Test {
 protected:
  std::vector<std::string> take() { return std::exchange(canvas.log, {}); }
  ui::Controls controls;
  RecordingCanvas canvas;
  ui::Painter painter{controls, canvas};
};

TEST_F(Painting, TheFirstPaintDrawsTheStageThenTheShownLabelsBackToFront) {
  painter.repaint_all();
  // Label1, Label8 and Label11 are hidden at start. Texts are drawn from the
  // label's top edge; centred ones between its left and right edges.
  const std::vector<std::string> expected = {
      "stage 0,0 553x369 at 0,0",
      "fill 72,336 400x17 #c0",
      "text 16 \"ＨＰ\" at 72,312 clip 72,312 89x25",
      "text 27 \"30\" at 466,8 clip 448,8 57x33",  // (57 - 20) / 2 = 18
      "text 27 \"得点：\" at 4,8 clip 8,8 81x33",  // 9 bytes: (81 - 90) / 2, toward 0
      "text 27 \"0\" at 80,8 clip 80,8 161x33",
      "text 27 \"残り時間：\" at 314,8 clip 328,8 121x33",  // 15 bytes: (121 - 150) / 2
      "text 27 \"最高得点：\" at -2,40 clip 8,40 129x33",
      "text 27 \"0\" at 136,40 clip 136,40 161x33",
      "fill 0,369 553x5 #ffffff",  // the strip under the stage
      "show 0,0 553x374",
  };
  EXPECT_EQ(take(), expected);
}

TEST_F(Painting, OnlyWhatChangedIsDrawnAgainWithTheLabelsThatOverlapIt) {
  painter.repaint_all();
  take();
  painter.refresh();  // nothing changed
  EXPECT_TRUE(take().empty());

  controls.set_number(LabelId::Label6, 1000);
  painter.refresh();
  // Label5 reaches under Label6 (x 80 to 88) and is drawn first, cut to the
  // changed area; the row of the best score below shares row 40 with it.
  const std::vector<std::string> expected = {
      "stage 80,8 161x33 at 80,8",
      "text 27 \"得点：\" at 4,8 clip 80,8 9x33",
      "text 27 \"1000\" at 80,8 clip 80,8 161x33",
      "text 27 \"最高得点：\" at -2,40 clip 80,40 57x1",
      "text 27 \"0\" at 136,40 clip 136,40 105x1",
      "show 80,8 161x33",
  };
  EXPECT_EQ(take(), expected);
}

TEST_F(Painting, AMovedOrHiddenLabelClearsWhereItWas) {
  controls.show(LabelId::Label1);
  painter.repaint_all();
  take();
  controls.set_top(LabelId::Label1, 134);
  painter.refresh();
  // Old place (y 144 to 208) and new (134 to 198) make one area.
  std::vector<std::string> log = take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "stage 192,134 137x75 at 192,134");
  EXPECT_EQ(log.back(), "show 192,134 137x75");

  controls.hide(LabelId::Label1);
  painter.refresh();
  log = take();
  EXPECT_EQ(log,
            (std::vector<std::string>{"stage 192,134 137x65 at 192,134", "show 192,134 137x65"}));
}

TEST_F(Painting, LabelsAreCutOffAtTheStageEdge) {
  controls.show(LabelId::Label1);
  controls.set_top(LabelId::Label1, -20);
  painter.repaint_all();
  bool found = false;
  for (const auto& line : take()) {
    if (line.rfind("text 64", 0) == 0) {
      EXPECT_EQ(line, "text 64 \"失敗\" at 192,-20 clip 192,0 137x45");
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// Every label shown: the dark blue bar is the only one that fills its
// rectangle; the captions are drawn over the stage.
TEST_F(Painting, OnlyTheLifeBarIsFilledWithEveryLabelShown) {
  for (LabelId id : {LabelId::Label1, LabelId::Label8, LabelId::Label11}) controls.show(id);
  painter.repaint_all();
  std::vector<std::string> fills;
  for (const auto& e : take())
    if (e.rfind("fill", 0) == 0) fills.push_back(e);
  EXPECT_EQ(fills,
            (std::vector<std::string>{"fill 72,336 400x17 #c0", "fill 0,369 553x5 #ffffff"}));
}

TEST_F(Painting, AnEmptyLifeBarFillsNothing) {
  controls.set_width(LabelId::Label2, 0);
  painter.repaint_all();
  for (const auto& line : take()) EXPECT_NE(line.rfind("fill 72,336", 0), 0u) << line;
}

TEST_F(Painting, APresentedFrameShowsOnlyTheRowsAndColumnsThatDiffer) {
  painter.repaint_all();
  take();
  ui::Image32& stage = controls.picture(ui::PictureId::Picture1);
  stage.at(300, 200) = ui::kBlack;
  stage.at(310, 250) = ui::kBlack;
  painter.present(ui::Presenter::kWholeStage);
  const auto log = take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "stage 300,200 11x51 at 300,200");
  EXPECT_EQ(log.back(), "show 300,200 11x51");
  painter.present(ui::Presenter::kWholeStage);  // the same frame again: nothing to show
  EXPECT_TRUE(take().empty());

  // Told where the stage may have changed, the painter looks nowhere else.
  stage.at(30, 100) = ui::kBlack;
  stage.at(500, 300) = ui::kBlack;
  painter.present(ui::Rect{0, 0, 100, 200});
  EXPECT_EQ(take(), (std::vector<std::string>{"stage 30,100 1x1 at 30,100", "show 30,100 1x1"}));
}

// An opaque label reaching past the stage is filled only where the stage
// is: the bar is 400 px from x 72 by design, but its width is the round's
// to set, and the client area beyond the stage belongs to the window.
TEST_F(Painting, AnOpaqueLabelIsFilledOnlyOnTheStageAndOnlyWhereTheScreenChanged) {
  controls.set_width(LabelId::Label2, 600);
  painter.repaint_all();
  std::vector<std::string> fills;
  for (const auto& e : take())
    if (e.rfind("fill", 0) == 0) fills.push_back(e);
  // The window's own white strip under the stage, then the bar, cut at 553.
  EXPECT_EQ(fills,
            (std::vector<std::string>{"fill 72,336 481x17 #c0", "fill 0,369 553x5 #ffffff"}));
  // A new score changes Label6 only: the bar is not filled again.
  controls.set_number(LabelId::Label6, 1000);
  painter.refresh();
  for (const auto& e : take()) EXPECT_NE(e.rfind("fill", 0), 0u) << e;
  // The caption above the bar reaches its top row: that row alone is filled.
  controls.set_text(LabelId::Label3, "HP!");
  painter.refresh();
  fills.clear();
  for (const auto& e : take())
    if (e.rfind("fill", 0) == 0) fills.push_back(e);
  EXPECT_EQ(fills, std::vector<std::string>{"fill 72,336 89x1 #c0"});
}

}  // namespace
