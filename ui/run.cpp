/*
 * Loads the game before any window is shown, then lets the platform drive it; a failed load
 * returns 1, and a nonzero code from the drive hides the window before the error is reported.
 */
#include <cstdio>

#include "ui/platform.h"

namespace ui {

int run_game(Platform& platform, Loop& loop) {
  if (!loop.load(platform.clock().now_ms())) {
    platform.report_error(loop.error());
    return 1;
  }
  platform.show_window();
  loop.expose();
  const int code = platform.drive(loop);
  if (code != 0) fail_run(platform, loop.error());
  return code;
}

void fail_run(Platform& platform, const std::string& message) {
  platform.hide_window();
  platform.report_error(message);
}

void print_error(const std::string& message) {
  std::fprintf(stderr, "quarnel: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace ui
