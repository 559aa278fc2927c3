// XInput pads with a stand-in for XInputGetState: which slots are read and
// when, the keys a reading makes, a pad let go when it goes, and a press
// as short as one frame tick seen whatever its phase against the readings.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/win32/xinput_pad.h"

namespace {

using ui::win32::XInputPads;

// The stand-in's pads: one state per slot, and the calls it got.
struct FakeSlot {
  bool connected = false;
  DWORD packet = 0;
  WORD buttons = 0;
};
std::array<FakeSlot, XUSER_MAX_COUNT> g_slots;
std::string g_reads;

DWORD WINAPI fake_get_state(DWORD slot, XINPUT_STATE* state) {
  g_reads += std::to_string(slot);
  if (slot >= g_slots.size() || !g_slots[slot].connected) return ERROR_DEVICE_NOT_CONNECTED;
  state->dwPacketNumber = g_slots[slot].packet;
  state->Gamepad = XINPUT_GAMEPAD{};
  state->Gamepad.wButtons = g_slots[slot].buttons;
  return ERROR_SUCCESS;
}

// A new reading of slot `i`, as XInput numbers its packets.
void set(int i, WORD buttons) {
  g_slots[i].connected = true;
  g_slots[i].buttons = buttons;
  ++g_slots[i].packet;
}

class XInput : public ::testing::Test {
 protected:
  void SetUp() override {
    g_slots = {};
    g_reads.clear();
  }
  // The keys one pass's readings make, as "d32 u13".
  std::string poll(std::uint64_t now) {
    std::string keys;
    EXPECT_TRUE(pads_.poll(now, [&](const ui::PadKey& k) {
      if (!keys.empty()) keys += ' ';
      keys += (k.down ? "d" : "u") + std::to_string(k.key);
      return true;
    }));
    return keys;
  }
  std::string reads() {
    std::string r;
    r.swap(g_reads);
    return r;
  }
  XInputPads pads_{fake_get_state};
};

TEST_F(XInput, WithNoPadTheSlotsAreLookedAtEveryTwoSecondsOnly) {
  EXPECT_EQ(poll(1000), "");
  EXPECT_EQ(reads(), "0123");
  for (std::uint64_t t = 1055; t < 3000; t += 55) EXPECT_EQ(poll(t), "");
  EXPECT_EQ(reads(), "");
  EXPECT_FALSE(pads_.connected());
  EXPECT_EQ(pads_.wait(std::nullopt), std::nullopt);  // no wake-up of its own
  EXPECT_EQ(pads_.wait(55), 55u);
  EXPECT_EQ(poll(3000), "");
  EXPECT_EQ(reads(), "0123");
  // The system says a device came: looked at, at once.
  pads_.devices_changed();
  EXPECT_EQ(poll(3010), "");
  EXPECT_EQ(reads(), "0123");
}

// XINPUT_GAMEPAD_A 0x1000, B 0x2000, X 0x4000, Y 0x8000, shoulders 0x0100
// and 0x0200, START 0x0010, BACK 0x0020, the pad's cross 0x000F.
TEST_F(XInput, PressHoldAndReleaseOfEachButton) {
  set(2, 0);
  EXPECT_EQ(poll(0), "");
  EXPECT_EQ(reads(), "0123");
  EXPECT_TRUE(pads_.connected());
  EXPECT_EQ(pads_.wait(std::nullopt), 50u);
  EXPECT_EQ(pads_.wait(55), 50u);
  const struct {
    WORD buttons;
    const char* press;
    const char* release;
  } cases[] = {
      {0x1000, "d32", "u32"}, {0x2000, "d32", "u32"}, {0x4000, "d32", "u32"},
      {0x8000, "d32", "u32"}, {0x0100, "d32", "u32"}, {0x0200, "d32", "u32"},
      {0x0010, "d13", "u13"}, {0x0020, "", ""},       {0x000F, "", ""},
  };
  std::uint64_t t = 16;
  for (const auto& c : cases) {
    set(2, c.buttons);
    EXPECT_EQ(poll(t += 16), c.press) << c.buttons;
    EXPECT_EQ(poll(t += 16), "") << "the same packet, held " << c.buttons;
    set(2, c.buttons);  // a stick moved while the button is held
    EXPECT_EQ(poll(t += 16), "") << "a new packet, held " << c.buttons;
    set(2, 0);
    EXPECT_EQ(poll(t += 16), c.release) << c.buttons;
  }
  // Only the connected slot is read between the looks for new ones.
  reads();
  EXPECT_EQ(poll(t += 16), "");
  EXPECT_EQ(reads(), "2");
}

TEST_F(XInput, APadThatGoesAwayLetsGoAndIsNoLongerRead) {
  set(0, 0x1000 | 0x0010);
  EXPECT_EQ(poll(0), "d32 d13");
  g_slots[0].connected = false;
  EXPECT_EQ(poll(16), "u32 u13");
  EXPECT_FALSE(pads_.connected());
  reads();
  EXPECT_EQ(poll(32), "");
  EXPECT_EQ(reads(), "");
  // Plugged in again, into another slot: found at the next look.
  set(3, 0x2000);
  EXPECT_EQ(poll(1999), "");
  EXPECT_EQ(poll(2000), "d32");
}

// The window loses the keyboard with A and Start held: both let go at once,
// nothing read while away (the buttons held or pressed there count for
// nothing), and a button still held on coming back is a new press.
TEST_F(XInput, LosingTheKeyboardLetsGoAndReadsNothingUntilBack) {
  set(1, 0x1000 | 0x0010);
  EXPECT_EQ(poll(0), "d32 d13");
  std::string keys;
  EXPECT_TRUE(pads_.go_away([&](const ui::PadKey& k) {
    keys += (k.down ? "d" : "u") + std::to_string(k.key) + " ";
    return true;
  }));
  EXPECT_EQ(keys, "u32 u13 ");
  reads();
  set(1, 0x1000 | 0x2000);
  EXPECT_EQ(poll(16), "");
  EXPECT_EQ(poll(3000), "");
  EXPECT_EQ(reads(), "");
  EXPECT_EQ(pads_.wait(std::nullopt), std::nullopt) << "woken for pads while away";
  pads_.come_back();
  EXPECT_EQ(poll(3016), "d32 d32");
  EXPECT_EQ(pads_.wait(std::nullopt), 50u);
  set(1, 0);
  EXPECT_EQ(poll(3032), "u32 u32");
}

// The loop waits as the pads say: a 55 ms press, starting at any moment
// of a frame tick, is seen once down and once up.
TEST_F(XInput, AOneTickPressIsNeverMissed) {
  for (std::uint64_t start = 100; start < 100 + 55; ++start) {
    g_slots = {};
    XInputPads pads(fake_get_state);
    set(1, 0);
    std::string keys;
    const auto key = [&](const ui::PadKey& k) {
      keys += (k.down ? "d" : "u") + std::to_string(k.key) + " ";
      return true;
    };
    bool down = false;
    for (std::uint64_t t = 0; t < 400;) {
      const bool pressed = t >= start && t < start + 55;
      if (pressed != down) set(1, pressed ? 0x1000 : 0);
      down = pressed;
      ASSERT_TRUE(pads.poll(t, key));
      // The frame ticks' own wait, cut by the pads'.
      t += *pads.wait(55 - t % 55);
    }
    EXPECT_EQ(keys, "d32 u32 ") << "a press from " << start << " ms";
  }
}

TEST_F(XInput, AFailingHandlerStopsThePoll) {
  set(0, 0x1000 | 0x2000);
  int calls = 0;
  EXPECT_FALSE(pads_.poll(0, [&](const ui::PadKey&) { return ++calls > 1; }));
  EXPECT_EQ(calls, 1);
}

TEST(XInputLoad, WithNoXInputThereAreNoPadsAndNoReads) {
  EXPECT_EQ(XInputPads::load({L"quarnel-no-such-xinput.dll"}), nullptr);
  // A system DLL without the function.
  EXPECT_EQ(XInputPads::load({L"version.dll"}), nullptr);
  XInputPads none(nullptr);
  EXPECT_FALSE(none.available());
  EXPECT_TRUE(none.poll(0, [](const ui::PadKey&) { return false; }));
  EXPECT_EQ(none.wait(std::nullopt), std::nullopt);
}

}  // namespace
