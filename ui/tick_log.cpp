/*
 * Wraps another drawer and logs to a file as the game runs. A frame is passed on first and then
 * logged, while timer ticks compare the clock label and the closing count with the values last
 * seen and log only differences. Both paths flush before they return, so a reader outside finds
 * whole lines without waiting for the file to close.
 */
#include "ui/tick_log.h"

#include <chrono>
#include <cstdlib>

namespace ui {

std::unique_ptr<TickLog> TickLog::from_environment(FrameDrawer& stage, const Controls& controls,
                                                   Ticks& clock) {
  const char* path = std::getenv("QUARNEL_TICK_LOG");
  if (!path || !*path) return nullptr;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return nullptr;
  return std::make_unique<TickLog>(out, stage, controls, clock);
}

TickLog::TickLog(std::FILE* out, FrameDrawer& stage, const Controls& controls, Ticks& clock)
    : out_(out), stage_(stage), controls_(controls), clock_(clock) {
  const char* us = std::getenv("QUARNEL_TICK_LOG_US");
  with_us_ = us && std::string(us) == "1";
}

// The log owns the file it was given, so whoever constructs it must pass an open one and not close
// it.
TickLog::~TickLog() { std::fclose(out_); }

void TickLog::draw(Frame f) {
  // Drawn before the time is read, so the logged time includes what the drawing took.
  stage_.draw(f);
  std::fprintf(out_, "%llu frame %s", static_cast<unsigned long long>(clock_.now_ms()),
               frame(f).name);
  // For scripts/measure-latency.sh: the frame's time to the microsecond on
  // the clock a sampler outside can read too.
  if (with_us_) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(out_, " us=%lld", static_cast<long long>(us.count()));
  }
  std::fputc('\n', out_);
  std::fflush(out_);
}

void TickLog::ticked(TimerId, std::uint64_t now_ms) {
  const auto ms = static_cast<unsigned long long>(now_ms);
  const std::string& text = controls_.label(kClock).text;
  // clock_text_ starts empty, so the first tick logs any label that is not.
  if (text != clock_text_) {
    clock_text_ = text;
    std::fprintf(out_, "%llu clock %s\n", ms, text.c_str());
  }
  const bool counting = controls_.timer(kClosingCount).enabled;
  if (counting != counting_) {
    counting_ = counting;
    std::fprintf(out_, "%llu count %s\n", ms, counting ? "on" : "off");
  }
  std::fflush(out_);
}

}  // namespace ui
