// The SDL layer's pads through its real event pump: a virtual pad of SDL's
// own, plugged in, pressed, held, released and pulled out while the game
// runs, must reach the loop as the keyboard's keys do. Run in a private X
// server by tests/desktop/gamepad.sh.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ui/loop.h"
#include "ui/platform.h"

namespace {

class KeyLog final : public ui::FormEvents {
 public:
  void Load() override {}
  void KeyDown(std::uint16_t key, unsigned shift) override { add("d", key, shift); }
  void KeyUp(std::uint16_t key, unsigned shift) override { add("u", key, shift); }
  void Timer(ui::TimerId) override {}
  std::string take() {
    std::string out;
    out.swap(log_);
    return out;
  }

 private:
  void add(const char* what, std::uint16_t key, unsigned shift) {
    if (!log_.empty()) log_ += ' ';
    log_ += what + std::to_string(key);
    if (shift != ui::kShiftNone) log_ += "+shift" + std::to_string(shift);
  }
  std::string log_;
};

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run me through tests/desktop/gamepad.sh";
    platform_ = ui::make_platform();
    source_ = dynamic_cast<ui::EventSource*>(&platform_->clock());
    ASSERT_NE(source_, nullptr);
    painter_ = std::make_unique<ui::Painter>(controls_, platform_->canvas());
    loop_ = std::make_unique<ui::Loop>(controls_, keys_, *painter_);
    platform_->show_window();
    settle();
    keys_.take();
  }
  void TearDown() override {
    if (pad_) SDL_JoystickClose(pad_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    loop_.reset();
    painter_.reset();
    platform_.reset();
  }

  // Pumps as the game does, waiting a little each time, until the events
  // have come through; the keys the loop got.
  std::string settle() {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(source_->pump(*loop_, 30), ui::EventSource::Flow::go_on);
    }
    return keys_.take();
  }

  void plug_in() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index_, 0) << SDL_GetError();
    pad_ = SDL_JoystickOpen(index_);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
    ASSERT_EQ(settle(), "");
  }
  void pull_out() {
    SDL_JoystickClose(pad_);
    pad_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
  }
  void set(SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, b, down ? 1 : 0), 0) << SDL_GetError();
  }

  ui::Controls controls_;
  KeyLog keys_;
  std::unique_ptr<ui::Platform> platform_;
  ui::EventSource* source_ = nullptr;
  std::unique_ptr<ui::Painter> painter_;
  std::unique_ptr<ui::Loop> loop_;
  int index_ = -1;
  SDL_Joystick* pad_ = nullptr;
};

// Written out: Space is 32, Enter 13, with no shift.
TEST_F(SdlPads, EachButtonIsItsKeyPressHoldAndRelease) {
  plug_in();
  const struct {
    SDL_GameControllerButton button;
    const char* press;
    const char* release;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_B, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_X, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_Y, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "d32", "u32"},
      {SDL_CONTROLLER_BUTTON_START, "d13", "u13"},
      {SDL_CONTROLLER_BUTTON_BACK, "", ""},
      {SDL_CONTROLLER_BUTTON_GUIDE, "", ""},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, "", ""},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, "", ""},
  };
  for (const auto& c : cases) {
    set(c.button, true);
    EXPECT_EQ(settle(), c.press) << SDL_GameControllerGetStringForButton(c.button);
    EXPECT_EQ(settle(), "") << "held " << SDL_GameControllerGetStringForButton(c.button);
    set(c.button, false);
    EXPECT_EQ(settle(), c.release) << SDL_GameControllerGetStringForButton(c.button);
  }
}

// Two Space buttons: the first one let go is a key release, as with two
// keys on the keyboard; the round's "any release takes the paws out".
TEST_F(SdlPads, TwoButtonsHeldAndOneLetGo) {
  plug_in();
  set(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(settle(), "d32");
  set(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_EQ(settle(), "d32");
  set(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(settle(), "u32");
  set(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  EXPECT_EQ(settle(), "u32");
}

// Pulled out with a button held, the key is let go; plugged in again, it
// plays.
TEST_F(SdlPads, APadPulledOutWhileHeldLetsGoAndOnePluggedInAgainPlays) {
  plug_in();
  set(SDL_CONTROLLER_BUTTON_A, true);
  set(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(settle(), "d32 d13");
  pull_out();
  EXPECT_EQ(settle(), "u32 u13");
  plug_in();
  set(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(settle(), "d13");
  set(SDL_CONTROLLER_BUTTON_START, false);
  EXPECT_EQ(settle(), "u13");
}

}  // namespace
