/*
 * Checks the starting state of the labels and controls, the rules for changing widths and timers,
 * and the window icon. Tests that need controls build their own ui::Controls, so no change carries
 * over between them. The icon tests read a pixel as alpha in the top byte above 24 bits of RGB.
 */
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/icon.h"

namespace {

using ui::LabelId;

TEST(Design, LabelsStackFromLabel11InFrontToLabel1AtTheBack) {
  for (int i = 0; i < ui::kLabelCount; ++i) {
    // Stacking runs front to back, so position 0 must hold the highest index, kLabelCount - 1, and
    // the last position index 0.
    EXPECT_EQ(ui::index(ui::kLabelStacking[i]), ui::kLabelCount - 1 - i)
        << "position " << i << " from the front";
  }
}

TEST(Design, OnlyTheThreeMessagesStartHidden) {
  // Names are gathered in table order and compared as a whole, so reordering these rows fails too.
  std::vector<std::string> hidden;
  for (const auto& l : ui::kLabelDesign)
    if (!l.shown) hidden.push_back(l.name);
  EXPECT_EQ(hidden, (std::vector<std::string>{"Label1", "Label8", "Label11"}));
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
  // The refused call must leave the earlier width, 0, in place.
  EXPECT_EQ(c.width(LabelId::Label2), 0);
}

TEST(Controls, TimerStartsCountOnlyOffToOnSwitches) {
  ui::Controls c;
  const unsigned s = c.timer(ui::TimerId::Timer1).starts;
  c.timer_on(ui::TimerId::Timer1);
  // Timer1 is already on in new controls, so switching it on again adds no start.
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
    if (p >> 24 == 0) {
      ++transparent;
      continue;
    }
    // Palette entries carry no alpha, so it is masked off before the search.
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
  // The header promises 2 x 2 pixels and one colour, but the second row uses x, which has no
  // colour line.
  const char* const bad[] = {"2 2 1 1", ". c #000000", "..", ".x"};
  EXPECT_THROW(ui::parse_xpm(bad, 4), std::runtime_error);
}

}  // namespace
