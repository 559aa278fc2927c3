// Xbox-style pads through XInput, loaded when the program starts: from
// xinput1_4.dll, else xinput9_1_0.dll, and with neither the game plays on
// from the keyboard. XInput has no events, so the pads are read: the
// connected ones at every pass of the loop (which then waits at most one
// PadPolling interval), and the empty slots only now and then, to find a
// pad newly plugged in. With no pad connected, nothing is read between
// those looks and the loop wakes for nothing of the pads'.
#pragma once

// clang-format off
#include <windows.h>
#include <xinput.h>
// clang-format on

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

#include "ui/gamepad.h"

namespace ui::win32 {

using XInputGetStateFn = DWORD(WINAPI*)(DWORD slot, XINPUT_STATE* state);

class XInputPads {
 public:
  // The system's XInput, or none.
  XInputPads() : XInputPads(load({L"xinput1_4.dll", L"xinput9_1_0.dll"})) {}
  // A stand-in for XInputGetState (tests), or null for no XInput.
  explicit XInputPads(XInputGetStateFn get_state) : get_state_(get_state) {}

  // XInputGetState from the first of `dlls` (from the system's directory
  // only) that has it; null when none has.
  static XInputGetStateFn load(std::initializer_list<const wchar_t*> dlls);

  // Reads the pads due to be read and hands `key` the keys their changes
  // make. False when `key` did (a handler failed).
  bool poll(std::uint64_t now_ms, const std::function<bool(const PadKey&)>& key);

  // How long the loop may wait before the next reading.
  std::optional<std::uint64_t> wait(std::optional<std::uint64_t> loop_wait) const {
    return PadPolling::wait(loop_wait, !away_ && connected());
  }
  // The window lost the keyboard: every button held is let go through
  // `key`, and the pads are not read until come_back(), so a button held
  // meanwhile plays no part; one still held then is a new press. False
  // when `key` did (a handler failed).
  bool go_away(const std::function<bool(const PadKey&)>& key);
  void come_back() { away_ = false; }
  // WM_DEVICECHANGE: a pad may have come; look at the next pass.
  void devices_changed() { polling_.devices_changed(); }

  bool connected() const;
  bool available() const { return get_state_ != nullptr; }

 private:
  struct Slot {
    bool connected = false;
    DWORD packet = 0;
    bool stale = false;  // let go while away: the next reading counts whatever its packet
    PadEdges edges;
  };
  bool read(DWORD index, const std::function<bool(const PadKey&)>& key);

  XInputGetStateFn get_state_;
  PadPolling polling_;
  bool away_ = false;
  std::array<Slot, XUSER_MAX_COUNT> slots_{};
};

}  // namespace ui::win32
