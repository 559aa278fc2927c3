/*
 * Turns desktop settings or a typed value into a whole-number enlargement, then fits the window to
 * the work area. desktop_scale sends the first usable setting through round_scale, while
 * parse_scale takes exactly one digit. place_window lowers a scale until client area and frame
 * fit, then hands the scaled design position to keep_on_screen. No state is kept between calls.
 */
#include "ui/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/messages.h"
#include "ui/controls.h"

namespace ui {

int round_scale(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return 1;
  const double n = std::floor(factor + 0.5);
  // Clamped while still a double, because casting a value beyond int's range is undefined. 1.5
  // gives floor(2.0) = 2; 0.3 gives 0, raised to 1.
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxScale)));
}

namespace {

std::optional<double> positive_number(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod stops at the first character it cannot use, so "2x" is rejected as a whole instead of
  // being read as 2.
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

}  // namespace

int desktop_scale(const char* gdk_scale, const char* qt_scale_factor,
                  std::optional<double> xft_dpi) {
  for (const char* setting : {gdk_scale, qt_scale_factor}) {
    if (const auto v = positive_number(setting)) return round_scale(*v);
  }
  if (xft_dpi && std::isfinite(*xft_dpi) && *xft_dpi > 0) return round_scale(*xft_dpi / 96);
  return 1;
}

std::optional<int> parse_scale(const std::string& text) {
  if (text.empty() || text.size() > 1) return std::nullopt;
  const char c = text[0];
  if (c < '1' || c > '0' + kMaxScale) return std::nullopt;
  return c - '0';
}

WindowPlace place_window(int n, const Rect& work_area, const Rect& frame) {
  n = std::clamp(n, 1, kMaxScale);
  // Left plus right border, so the loop compares the whole window's width, not just the client
  // area's, with the work area.
  const int extra_w = frame.x + frame.w;
  const int extra_h = frame.y + frame.h;
  while (n > 1 && (kForm1Design.client_width * n + extra_w > work_area.w ||
                   kForm1Design.client_height * n + extra_h > work_area.h)) {
    --n;
  }
  WindowPlace p;
  p.scale = n;
  p.client = keep_on_screen({kForm1Design.screen_x * n, kForm1Design.screen_y * n,
                             kForm1Design.client_width * n, kForm1Design.client_height * n},
                            work_area, frame);
  return p;
}

std::optional<std::string> scale_note(std::optional<int> asked, int used) {
  if (!asked || *asked <= used) return std::nullopt;
  return msg::tr("--scale {asked} does not fit on the screen; using --scale {used}",
                 {{"asked", std::to_string(*asked)}, {"used", std::to_string(used)}});
}

Rect keep_on_screen(Rect client, const Rect& work_area, const Rect& frame) {
  // Moved in from the right and bottom edges first, so that a window too big
  // for the work area keeps its title bar on screen.
  client.x = std::min(client.x, work_area.right() - frame.w - client.w);
  client.y = std::min(client.y, work_area.bottom() - frame.h - client.h);
  client.x = std::max(client.x, work_area.x + frame.x);
  client.y = std::max(client.y, work_area.y + frame.y);
  return client;
}

}  // namespace ui
