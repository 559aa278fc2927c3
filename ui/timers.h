// When each of the three timers ticks next. Pure bookkeeping, so the event
// loop's pacing can be tested with a hand-fed clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ui/controls.h"

namespace ui {

// The 1 ms timers tick at the classic PC system-timer period (about 18.2 Hz):
// the per-tick numbers of play (1000 points a tick, a 1-in-18 strike chance,
// 10 px of caption rise, 10 px of life counted) were tuned for it, which makes
// about one strike a second.
constexpr int kSystemTimerPeriodMs = 55;

constexpr int effective_interval_ms(int interval_ms) {
  return interval_ms < kSystemTimerPeriodMs ? kSystemTimerPeriodMs : interval_ms;
}

class TimerSchedule {
 public:
  // Takes in timers switched on or off since the last call. A timer that was
  // switched on afresh waits a whole interval from `now_ms`.
  void sync(const Controls& controls, std::uint64_t now_ms);

  // The earliest due time of a running timer, if any runs.
  std::optional<std::uint64_t> next_due() const;

  // A timer whose tick is due at `now_ms` (the earliest, ties by number), and
  // books its next tick. Ticks never pile up: however late, one tick is
  // delivered and the next comes a whole interval after it.
  std::optional<TimerId> take_due(std::uint64_t now_ms);

  // Every running timer that is overdue waits a whole interval from
  // `now_ms`: after a long stall no burst of missed ticks follows.
  void resync(std::uint64_t now_ms);

 private:
  struct Slot {
    bool enabled = false;
    unsigned starts = 0;
    std::uint64_t due = 0;
    int period = 0;
  };
  std::array<Slot, kTimerCount> slots_{};
};

}  // namespace ui
