// QUARNEL_TICK_LOG: a line for every frame drawn, every change of the
// round clock's text and every start and stop of the closing count (so a
// round that the eighth miss ends is seen too), each with the time, for
// measuring the pace of a real run and waiting for its states from
// outside. It sits above the platform, so every layer has it.
// With QUARNEL_TICK_LOG_US=1 each frame line also carries the steady clock
// in microseconds (CLOCK_MONOTONIC on Linux, the performance counter on
// Windows), for timing a press to the screen.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/loop.h"
#include "ui/stage.h"

namespace ui {

class TickLog final : public FrameDrawer, public TickObserver {
 public:
  // Writes to the file named by QUARNEL_TICK_LOG; nothing when it is unset
  // or cannot be opened.
  static std::unique_ptr<TickLog> from_environment(FrameDrawer& stage, const Controls& controls,
                                                   Ticks& clock);
  TickLog(std::FILE* out, FrameDrawer& stage, const Controls& controls, Ticks& clock);
  ~TickLog() override;

  void draw(Frame f) override;
  void ticked(TimerId timer, std::uint64_t now_ms) override;

 private:
  std::FILE* out_;
  FrameDrawer& stage_;
  const Controls& controls_;
  Ticks& clock_;
  std::string clock_text_;
  bool counting_ = false;
  bool with_us_ = false;  // QUARNEL_TICK_LOG_US=1: frame lines end in us=MICROSECONDS
};

}  // namespace ui
