// The event loop's policy, the same on every platform: events one at a time,
// each run to its end; each timer due at most once per pass, so ticks never
// pile up and cannot starve the keys; the screen brought up to date whenever
// the loop goes idle. A platform only waits and translates its events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/events.h"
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

class Loop {
 public:
  Loop(Controls& controls, FormEvents& events, Painter& painter);

  // Each of these returns false when the handler failed; error() then says
  // why, and the platform reports it and ends the program with code 1.
  bool load(std::uint64_t now_ms);
  bool key_down(std::uint16_t key, unsigned shift, std::uint64_t now_ms);
  bool key_up(std::uint16_t key, unsigned shift, std::uint64_t now_ms);
  // Delivers each timer that is due, at most once each, the earliest first.
  bool run_timers(Ticks& ticks);
  // How long the platform may wait before a timer is due (0: one is due
  // now); nothing when no timer runs.
  std::optional<std::uint64_t> wait_ms(std::uint64_t now_ms) const;
  // The event queue is empty: show what changed.
  void idle() { painter_.refresh(); }
  // Part of the window was uncovered.
  void expose() { painter_.repaint_all(); }
  // The platform's ticks stopped for a while (a hidden browser tab): the
  // missed ticks are dropped and the beat starts again from `now_ms`.
  void resync(std::uint64_t now_ms);

  // Load has run; then loops until the window closes or a handler fails.
  // Returns the exit code.
  int run(EventSource& source);

  const std::string& error() const { return error_; }

 private:
  template <typename F>
  bool dispatch(F&& handler, std::uint64_t now_ms);

  Controls& controls_;
  FormEvents& events_;
  Painter& painter_;
  TimerSchedule schedule_;
  std::string error_;
};

}  // namespace ui
