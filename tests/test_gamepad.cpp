// A pad's buttons as keys: which button is which key, the key events a
// series of readings makes, and when a polling layer reads and looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/gamepad.h"

namespace {

using ui::PadButton;
using ui::PadEdges;

// Written out: Enter is 13, Space is 32.
TEST(PadButtons, FaceAndShoulderButtonsAreSpaceAndStartIsEnter) {
  const struct {
    PadButton button;
    std::uint16_t key;
  } cases[] = {
      {PadButton::south, 32}, {PadButton::east, 32},          {PadButton::west, 32},
      {PadButton::north, 32}, {PadButton::left_shoulder, 32}, {PadButton::right_shoulder, 32},
      {PadButton::start, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::pad_key(c.button), c.key) << static_cast<unsigned>(c.button);
  }
}

// Buttons as bits: S south, E east, W west, N north, L and R the
// shoulders, T start. Keys as "d32" (down) and "u13" (up).
unsigned held(const std::string& buttons) {
  const std::string order = "SEWNLRT";
  unsigned bits = 0;
  for (char c : buttons) bits |= 1u << order.find(c);
  return bits;
}

std::string keys(const ui::PadKeys& k) {
  std::string out;
  for (const auto& key : k) {
    if (!out.empty()) out += ' ';
    out += (key.down ? "d" : "u") + std::to_string(key.key);
  }
  return out;
}

TEST(PadEdges, ReadingsBecomeKeyEvents) {
  const struct {
    const char* name;
    std::vector<std::string> readings;
    std::vector<std::string> expected;  // the keys after each reading
  } cases[] = {
      {"press, hold, release", {"S", "S", "S", ""}, {"d32", "", "", "u32"}},
      {"a reading that repeats makes nothing", {"", "", ""}, {"", "", ""}},
      {"start is Enter down, then up", {"T", "T", ""}, {"d13", "", "u13"}},
      // Two Space buttons: each press is a Space press and the first
      // release is a key release, as two keys held on the keyboard.
      {"two buttons, one let go", {"S", "SE", "E", ""}, {"d32", "d32", "u32", "u32"}},
      {"two at once", {"WN", ""}, {"d32 d32", "u32 u32"}},
      // Between two readings the thumb moved from south to east: the
      // release comes first, so the button held puts the paws in.
      {"a roll from one button to the next", {"S", "E"}, {"d32", "u32 d32"}},
      {"Space and Enter together", {"ST", "S", ""}, {"d32 d13", "u13", "u32"}},
      {"every button",
       {"SEWNLRT", ""},
       {"d32 d32 d32 d32 d32 d32 d13", "u32 u32 u32 u32 u32 u32 u13"}},
  };
  for (const auto& c : cases) {
    PadEdges pad;
    ASSERT_EQ(c.readings.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
      EXPECT_EQ(keys(pad.change_to(held(c.readings[i]))), c.expected[i])
          << c.name << ", reading " << i;
    }
  }
}

TEST(PadEdges, ButtonsTheGameDoesNotKnowAreLeftOut) {
  PadEdges pad;
  EXPECT_EQ(keys(pad.change_to(held("S") | 1u << 7 | 1u << 12)), "d32");
  EXPECT_EQ(pad.held(), held("S"));
  EXPECT_EQ(keys(pad.change_to(1u << 7)), "u32");
}

TEST(PadEdges, OneButtonAtATimeAndAPadThatGoesAway) {
  PadEdges pad;
  EXPECT_EQ(keys(pad.press(PadButton::east)), "d32");
  EXPECT_EQ(keys(pad.press(PadButton::east)), "");  // told twice
  EXPECT_EQ(keys(pad.press(PadButton::start)), "d13");
  EXPECT_EQ(keys(pad.release(PadButton::north)), "");  // never held
  EXPECT_EQ(keys(pad.release_all()), "u32 u13");
  EXPECT_EQ(keys(pad.release_all()), "");
}

TEST(PadPolling, TheWaitIsCutToAPollIntervalOnlyWhileAPadIsConnected) {
  const struct {
    std::optional<std::uint64_t> loop_wait;
    bool connected;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {55, false, 55},
      {0, false, 0},
      {std::nullopt, true, 50},
      {55, true, 50},
      {50, true, 50},
      {7, true, 7},
      {0, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::PadPolling::wait(c.loop_wait, c.connected), c.expected)
        << (c.loop_wait ? std::to_string(*c.loop_wait) : "none") << " " << c.connected;
  }
  // A one-tick press (55 ms) spans a reading even when a wake-up is a few
  // milliseconds late.
  EXPECT_LE(ui::kPadPollMs + 5, 55u);
}

TEST(PadPolling, PadsAreLookedForEveryTwoSecondsOrWhenDevicesChange) {
  ui::PadPolling p;
  const struct {
    std::uint64_t now;
    bool devices_changed;
    bool expected;
  } steps[] = {
      {1000, false, true},  // the first pass
      {1055, false, false}, {2999, false, false}, {3000, false, true}, {3100, true, true},
      {3200, false, false}, {5099, false, false}, {5100, false, true},
  };
  for (const auto& s : steps) {
    if (s.devices_changed) p.devices_changed();
    EXPECT_EQ(p.scan_due(s.now), s.expected) << s.now;
  }
}

}  // namespace
