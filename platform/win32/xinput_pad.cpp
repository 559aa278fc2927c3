#include "platform/win32/xinput_pad.h"

#include <algorithm>

namespace ui::win32 {
namespace {

struct ButtonOf {
  WORD xinput;
  PadButton button;
};
constexpr ButtonOf kButtons[] = {
    {XINPUT_GAMEPAD_A, PadButton::south},
    {XINPUT_GAMEPAD_B, PadButton::east},
    {XINPUT_GAMEPAD_X, PadButton::west},
    {XINPUT_GAMEPAD_Y, PadButton::north},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, PadButton::left_shoulder},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, PadButton::right_shoulder},
    {XINPUT_GAMEPAD_START, PadButton::start},
};

unsigned held(WORD buttons) {
  unsigned bits = 0;
  for (const auto& b : kButtons) {
    if (buttons & b.xinput) bits |= pad_bit(b.button);
  }
  return bits;
}

bool send(const PadKeys& keys, const std::function<bool(const PadKey&)>& key) {
  return std::all_of(keys.begin(), keys.end(), [&](const PadKey& k) { return key(k); });
}

}  // namespace

XInputGetStateFn XInputPads::load(std::initializer_list<const wchar_t*> dlls) {
  for (const wchar_t* dll : dlls) {
    // The system's own copy only, never one beside the program.
    HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) continue;
    // Through void (*)(): the one cast between function types GCC accepts.
    const auto f = reinterpret_cast<XInputGetStateFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, "XInputGetState")));
    if (f) return f;  // the module stays loaded for the program's life
    ::FreeLibrary(module);
  }
  return nullptr;
}

bool XInputPads::connected() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.connected; });
}

bool XInputPads::read(DWORD index, const std::function<bool(const PadKey&)>& key) {
  Slot& slot = slots_[index];
  XINPUT_STATE state{};
  if (get_state_(index, &state) != ERROR_SUCCESS) {
    // Gone (or never there): whatever it held is let go.
    const bool was = slot.connected;
    slot.connected = false;
    return !was || send(slot.edges.release_all(), key);
  }
  // The same packet is the same reading; the sticks change it too, so a
  // new packet is not in itself a button.
  if (slot.connected && !slot.stale && state.dwPacketNumber == slot.packet) return true;
  slot.connected = true;
  slot.stale = false;
  slot.packet = state.dwPacketNumber;
  return send(slot.edges.change_to(held(state.Gamepad.wButtons)), key);
}

bool XInputPads::go_away(const std::function<bool(const PadKey&)>& key) {
  away_ = true;
  return std::all_of(slots_.begin(), slots_.end(), [&](Slot& s) {
    s.stale = true;
    return send(s.edges.release_all(), key);
  });
}

bool XInputPads::poll(std::uint64_t now_ms, const std::function<bool(const PadKey&)>& key) {
  if (!get_state_ || away_) return true;
  // An empty slot costs XInput a look for a device: only now and then.
  const bool scan = polling_.scan_due(now_ms);
  for (DWORD i = 0; i < slots_.size(); ++i) {
    if ((slots_[i].connected || scan) && !read(i, key)) return false;
  }
  return true;
}

}  // namespace ui::win32
