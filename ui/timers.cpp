/*
 * Keeps a due time per timer on the caller's clock; a change in the controls reaches next_due,
 * take_due and resync only after sync has copied it into the slots.
 */
#include "ui/timers.h"

namespace ui {

void TimerSchedule::sync(const Controls& controls, std::uint64_t now_ms) {
  for (int i = 0; i < kTimerCount; ++i) {
    const TimerState& t = controls.timer(static_cast<TimerId>(i));
    Slot& s = slots_[i];
    s.period = effective_interval_ms(kTimerDesign[i].interval_ms);
    // A changed start count reveals a timer switched off and on between two calls; one that merely
    // kept running keeps its due time.
    if (t.enabled && (!s.enabled || t.starts != s.starts)) {
      s.due = now_ms + s.period;
    }
    s.enabled = t.enabled;
    s.starts = t.starts;
  }
}

std::optional<std::uint64_t> TimerSchedule::next_due() const {
  std::optional<std::uint64_t> best;
  for (const Slot& s : slots_) {
    if (s.enabled && (!best || s.due < *best)) best = s.due;
  }
  return best;
}

std::optional<TimerId> TimerSchedule::take_due(std::uint64_t now_ms) {
  int pick = -1;
  for (int i = 0; i < kTimerCount; ++i) {
    const Slot& s = slots_[i];
    if (s.enabled && s.due <= now_ms && (pick < 0 || s.due < slots_[pick].due)) pick = i;
  }
  if (pick < 0) return std::nullopt;
  Slot& s = slots_[pick];
  // Keep the beat (no drift) unless we fell a whole interval behind; then
  // the missed ticks are dropped, not delivered in a burst.
  s.due += s.period;
  // With period 55 and due 100, a call at 120 books 155; a call at 160 finds 155 already past and
  // books 215.
  if (s.due <= now_ms) s.due = now_ms + s.period;
  return static_cast<TimerId>(pick);
}

void TimerSchedule::resync(std::uint64_t now_ms) {
  for (Slot& s : slots_) {
    if (s.enabled && s.due <= now_ms) s.due = now_ms + s.period;
  }
}

}  // namespace ui
