/*
 * Pins the design tables for labels, window, pictures and timers to fixed values, then checks that
 * Controls starts from them and keeps its rules when widths and timers change. The last tests
 * cover the built-in icon and the XPM parser that refuses bad input. Each test that changes
 * anything builds its own Controls, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/icon.h"

namespace {

using ui::LabelId;

TEST(Design, LabelsStackFromLabel11InFrontToLabel1AtTheBack) {
  // Front to back the indices must run down to 0: the front place holds index kLabelCount - 1,
  // Label11, and the last place index 0, Label1.
  for (int i = 0; i < ui::kLabelCount; ++i) {
    EXPECT_EQ(ui::index(ui::kLabelStacking[i]), ui::kLabelCount - 1 - i)
        << "position " << i << " from the front";
  }
}

TEST(Design, OnlyTheThreeMessagesStartHidden) {
  std::vector<std::string> hidden;
  for (const auto& l : ui::kLabelDesign)
    if (!l.shown) hidden.push_back(l.name);
  // The vectors compare in order, so this also fixes the order of these three in the design table.
  EXPECT_EQ(hidden, (std::vector<std::string>{"Label1", "Label8", "Label11"}));
}

TEST(Design, LifeBarIsADarkBlue400By17BarAt72_336) {
  const auto& bar = ui::kLabelDesign[ui::index(LabelId::Label2)];
  EXPECT_TRUE(bar.opaque);
  EXPECT_EQ(bar.background, ui::rgb(0, 0, 192));
  EXPECT_STREQ(bar.text, "");
  EXPECT_EQ(bar.rect.x, 72);
  EXPECT_EQ(bar.rect.y, 336);
  EXPECT_EQ(bar.rect.w, 400);
  EXPECT_EQ(bar.rect.h, 17);
  for (const auto& l : ui::kLabelDesign) {
    // Rows are told apart by address, so bar has to stay a reference into the table; a copy would
    // not match its own row and would fail the check below.
    if (&l != &bar) {
      EXPECT_FALSE(l.opaque) << l.name;
    }
  }
}

TEST(Design, WindowAndTimers) {
  EXPECT_STREQ(ui::kForm1Design.title, "Quarnel");
  EXPECT_EQ(ui::kForm1Design.client_width, 553);
  EXPECT_EQ(ui::kForm1Design.client_height, 374);
  const auto& stage = ui::kPictureDesign[ui::index(ui::PictureId::Picture1)];
  EXPECT_EQ(stage.rect.h, 369);  // leaves a 5 px white strip below
  EXPECT_EQ(ui::kTimerDesign[0].interval_ms, 1);
  EXPECT_EQ(ui::kTimerDesign[1].interval_ms, 1000);
  EXPECT_TRUE(ui::kTimerDesign[0].enabled);
  EXPECT_TRUE(ui::kTimerDesign[1].enabled);
  EXPECT_FALSE(ui::kTimerDesign[2].enabled);
}

TEST(Controls, StartWithTheDesignSettings) {
  ui::Controls c;
  EXPECT_EQ(c.label(LabelId::Label4).text, "30");
  EXPECT_EQ(c.label(LabelId::Label11).text, "[Enter]＝再スタート");
  EXPECT_FALSE(c.label(LabelId::Label1).shown);
  EXPECT_EQ(c.top(LabelId::Label1), 144);
  EXPECT_EQ(c.width(LabelId::Label2), 400);
  const auto& stage = c.picture(ui::PictureId::Picture1);
  EXPECT_EQ(stage.width, 553);
  EXPECT_EQ(stage.height, 369);
  EXPECT_TRUE(c.picture(ui::PictureId::Picture2).empty());
}

TEST(Controls, LifeBarWidthKeepsItsLeftEdgeAndRefusesNegatives) {
  ui::Controls c;
  c.set_width(LabelId::Label2, 0);
  EXPECT_EQ(c.width(LabelId::Label2), 0);
  EXPECT_EQ(c.label(LabelId::Label2).rect.x, 72);
  EXPECT_THROW(c.set_width(LabelId::Label2, -10), std::invalid_argument);
  // The refused call must leave the width from the last good call, here 0, not a clamped or
  // half-applied value.
  EXPECT_EQ(c.width(LabelId::Label2), 0);
}

TEST(Controls, TimerStartsCountOnlyOffToOnSwitches) {
  ui::Controls c;
  // Only differences from this first count are checked: switching on a timer that is already on
  // adds nothing, off and then on adds one.
  const unsigned s = c.timer(ui::TimerId::Timer1).starts;
  c.timer_on(ui::TimerId::Timer1);
  EXPECT_EQ(c.timer(ui::TimerId::Timer1).starts, s);
  c.timer_off(ui::TimerId::Timer1);
  c.timer_on(ui::TimerId::Timer1);
  EXPECT_EQ(c.timer(ui::TimerId::Timer1).starts, s + 1);
}

TEST(Icon, Is32By32InTheStandardSixteenColoursWithAMask) {
  const ui::Image32 icon = ui::window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  const std::vector<ui::Pixel> palette = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  int transparent = 0, yellow = 0, red = 0;
  for (ui::Pixel p : icon.pixels) {
    // The top byte is alpha; a fully transparent pixel has no colour to look up, so it skips the
    // palette check.
    if (p >> 24 == 0) {
      ++transparent;
      continue;
    }
    // The palette entries carry no alpha, so it is masked off before the search.
    EXPECT_NE(std::find(palette.begin(), palette.end(), p & 0xFFFFFF), palette.end());
    yellow += (p & 0xFFFFFF) == 0xFFFF00;
    red += (p & 0xFFFFFF) == 0xFF0000;
  }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(yellow, 200);
  EXPECT_GT(red, 0);
  EXPECT_EQ(icon.at(0, 0) >> 24, 0u);  // corners lie outside the round face
}

TEST(Icon, MalformedXpmIsRefused) {
  // The header promises a 2 by 2 picture with one colour and one character per pixel. The last row
  // uses x, which no colour line defines, so the parser must throw.
  const char* const bad[] = {"2 2 1 1", ". c #000000", "..", ".x"};
  EXPECT_THROW(ui::parse_xpm(bad, 4), std::runtime_error);
}

}  // namespace
