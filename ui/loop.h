// The event loop's policy, the same on every platform: events one at a time,
// each run to its end; each timer due at most once per pass, so ticks never
// pile up and cannot starve the keys; the screen brought up to date at the
// end of every pass. A layer only waits, translates its events and calls
// pass() after them; the order of work inside a pass is the loop's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/events.h"
#include "ui/gamepad.h"
#include "ui/painter.h"
#include "ui/timers.h"

namespace ui {

class Loop;

// A milliseconds clock that never goes back.
class Ticks {
 public:
  virtual ~Ticks() = default;
  virtual std::uint64_t now_ms() = 0;
};

// What a platform with a blocking event queue gives the loop.
class EventSource : public Ticks {
 public:
  enum class Flow { go_on, closed, failed };
  // Waits until an event comes or `timeout_ms` has passed (no timeout: until
  // an event comes), then hands every pending event to the loop.
  virtual Flow pump(Loop& loop, std::optional<std::uint64_t> timeout_ms) = 0;
};

// Told of every timer tick the loop delivers, with the time it ended: for
// measuring the pace from above the platform.
class TickObserver {
 public:
  virtual ~TickObserver() = default;
  virtual void ticked(TimerId timer, std::uint64_t now_ms) = 0;
};

class Loop {
 public:
  Loop(Controls& controls, FormEvents& events, Painter& painter);

  // Each of these returns false when the handler failed; error() then says
  // why, and the run ends with code 1.
  bool load(std::uint64_t now_ms);
  bool key_down(std::uint16_t key, unsigned shift, std::uint64_t now_ms);
  bool key_up(std::uint16_t key, unsigned shift, std::uint64_t now_ms);
  // A pad's button as the keyboard's key, with no shift.
  bool pad_key(const PadKey& k, std::uint64_t now_ms) {
    return k.down ? key_down(k.key, kShiftNone, now_ms) : key_up(k.key, kShiftNone, now_ms);
  }

  // What a layer calls after handing in the events it had: the timers that
  // are due are delivered (each at most once, the earliest first), the
  // screen is brought up to date, and the layer learns how long it may wait
  // (0: a timer is due now; nothing: no timer runs, wait for events).
  struct Next {
    bool ok = true;  // false: a handler failed, see error()
    std::optional<std::uint64_t> wait_ms;
  };
  Next pass(Ticks& ticks);

  // Part of the window was uncovered.
  void expose() { painter_.repaint_all(); }
  // The platform's ticks stopped for a while: the missed ticks are dropped
  // and the beat starts again from `now_ms`.
  void resync(std::uint64_t now_ms);

  // Load has run; loops until the window closes or a handler fails.
  // Returns the exit code.
  int run(EventSource& source);

  // The layer's own fault (its display went away): the run ends with 1 and
  // `message` as error().
  void fail(std::string message) { error_ = std::move(message); }

  void observe(TickObserver* observer) { observer_ = observer; }
  const std::string& error() const { return error_; }
  // What the window shows, for a layer that also tells it in words.
  const Controls& controls() const { return controls_; }

 private:
  template <typename F>
  bool dispatch(F&& handler, std::uint64_t now_ms);
  bool run_timers(Ticks& ticks);
  std::optional<std::uint64_t> wait_ms(std::uint64_t now_ms) const;

  Controls& controls_;
  FormEvents& events_;
  Painter& painter_;
  TimerSchedule schedule_;
  TickObserver* observer_ = nullptr;
  std::string error_;
};

}  // namespace ui
