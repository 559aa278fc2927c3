#include "ui/loop.h"

#include <exception>

namespace ui {

Loop::Loop(Controls& controls, FormEvents& events, Painter& painter)
    : controls_(controls), events_(events), painter_(painter) {}

template <typename F>
bool Loop::dispatch(F&& handler, std::uint64_t now_ms) {
  try {
    handler();
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  schedule_.sync(controls_, now_ms);
  return true;
}

bool Loop::load(std::uint64_t now_ms) {
  // The first tick of any timer comes a whole interval after Load.
  return dispatch([&] { events_.Load(); }, now_ms);
}

bool Loop::key_down(std::uint16_t key, unsigned shift, std::uint64_t now_ms) {
  return dispatch([&] { events_.KeyDown(key, shift); }, now_ms);
}

bool Loop::key_up(std::uint16_t key, unsigned shift, std::uint64_t now_ms) {
  return dispatch([&] { events_.KeyUp(key, shift); }, now_ms);
}

bool Loop::run_timers(Ticks& ticks) {
  for (int n = 0; n < kTimerCount; ++n) {
    const auto timer = schedule_.take_due(ticks.now_ms());
    if (!timer) break;
    const TimerId id = *timer;
    if (!dispatch([&] { events_.Timer(id); }, ticks.now_ms())) return false;
  }
  return true;
}

std::optional<std::uint64_t> Loop::wait_ms(std::uint64_t now_ms) const {
  const auto due = schedule_.next_due();
  if (!due) return std::nullopt;
  return *due > now_ms ? *due - now_ms : 0;
}

void Loop::resync(std::uint64_t now_ms) { schedule_.resync(now_ms); }

int Loop::run(EventSource& source) {
  for (;;) {
    switch (source.pump(*this, wait_ms(source.now_ms()))) {
      case EventSource::Flow::closed: return 0;
      case EventSource::Flow::failed: return 1;
      case EventSource::Flow::go_on: break;
    }
    if (!run_timers(source)) return 1;
    idle();
  }
}

}  // namespace ui
