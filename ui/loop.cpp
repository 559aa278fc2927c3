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
    if (observer_) observer_->ticked(id, ticks.now_ms());
  }
  return true;
}

std::optional<std::uint64_t> Loop::wait_ms(std::uint64_t now_ms) const {
  const auto due = schedule_.next_due();
  if (!due) return std::nullopt;
  // A handler that overran its slot leaves a tick already due: no wait, and
  // never a wrapped-around one.
  return *due > now_ms ? *due - now_ms : 0;
}

Loop::Next Loop::pass(Ticks& ticks) {
  // Timers first: what a tick shows (the prompt at the end of the count)
  // must reach the screen in the same pass, not at the next event.
  if (!run_timers(ticks)) return {false, std::nullopt};
  painter_.refresh();
  return {true, wait_ms(ticks.now_ms())};
}

void Loop::resync(std::uint64_t now_ms) { schedule_.resync(now_ms); }

int Loop::run(EventSource& source) {
  for (Next next = pass(source);; next = pass(source)) {
    if (!next.ok) return 1;
    switch (source.pump(*this, next.wait_ms)) {
      case EventSource::Flow::closed: return 0;
      case EventSource::Flow::failed: return 1;
      case EventSource::Flow::go_on: break;
    }
  }
}

}  // namespace ui
