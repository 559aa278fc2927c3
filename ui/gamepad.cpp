/*
 * Turns a pad's held buttons into key events by comparing each reading with the last, and decides
 * how often pads are read and looked for.
 */
#include "ui/gamepad.h"

#include <algorithm>

#include "ui/events.h"

namespace ui {
namespace {

constexpr std::array<std::uint16_t, kPadButtonCount> kButtonKeys = {
    kKeySpace,  // south
    kKeySpace,  // east
    kKeySpace,  // west
    kKeySpace,  // north
    kKeySpace,  // left shoulder
    kKeySpace,  // right shoulder
    kKeyEnter,  // start
};

// (1 << 7) - 1 = 0x7F: bits beyond the seven buttons never reach held_.
constexpr unsigned kAllButtons = (1u << kPadButtonCount) - 1;

}  // namespace

std::uint16_t pad_key(PadButton b) { return kButtonKeys[static_cast<unsigned>(b)]; }

PadKeys PadEdges::change_to(unsigned held) {
  held &= kAllButtons;
  PadKeys keys;
  // From 0b01 to 0b10, released is 0b01 and pressed 0b10: Space up, then Space down.
  const unsigned released = held_ & ~held, pressed = held & ~held_;
  for (unsigned i = 0; i < kPadButtonCount; ++i) {
    if (released & (1u << i)) keys.push({kButtonKeys[i], false});
  }
  for (unsigned i = 0; i < kPadButtonCount; ++i) {
    if (pressed & (1u << i)) keys.push({kButtonKeys[i], true});
  }
  held_ = held;
  return keys;
}

std::optional<std::uint64_t> PadPolling::wait(std::optional<std::uint64_t> loop_wait,
                                              bool connected) {
  if (!connected) return loop_wait;
  return loop_wait ? std::min(*loop_wait, kPadPollMs) : kPadPollMs;
}

bool PadPolling::scan_due(std::uint64_t now_ms) {
  // A scan at 1000 ms blocks the next until 3000 unless a device change forces it.
  if (!forced_ && last_scan_ && now_ms - *last_scan_ < kPadScanMs) return false;
  forced_ = false;
  last_scan_ = now_ms;
  return true;
}

}  // namespace ui
