// Whole-number enlargement of the 1x screen. Every client pixel becomes an
// N x N block of the same colour, so a high-density screen shows the game
// crisp and at a size a player can see; at N = 1 nothing changes.
#pragma once

#include <optional>
#include <string>

#include "ui/image.h"

namespace ui {

constexpr int kMaxScale = 8;

// A desktop's scale factor (1.5 for 144 dpi) to a whole number: nearest,
// halves up, at least 1, at most kMaxScale. Not a finite positive number: 1.
int round_scale(double factor);

// The Linux desktop's scale, in the order desktops set it: GDK_SCALE, then
// QT_SCALE_FACTOR, then the X server's Xft.dpi resource over 96; each
// rounded by round_scale. A value that is not a positive number is passed
// over; with none of them, 1.
int desktop_scale(const char* gdk_scale, const char* qt_scale_factor,
                  std::optional<double> xft_dpi);

// A --scale or ?scale= value: a whole number from 1 to kMaxScale, written in
// plain digits; anything else is nothing.
std::optional<int> parse_scale(const std::string& text);

// Where the window's client area goes at scale `n`, and `n` itself lowered
// until the client area and its frame (`frame` is the frame's thickness on
// each side: x = left, y = top, w = right, h = bottom) fit `work_area`; at
// least 1. The client area sits at the design's place at the screen's
// density, (109n, 95n) on the screen, moved in as little as needed to fit
// the work area.
struct WindowPlace {
  int scale = 1;
  Rect client;  // screen coordinates
};
WindowPlace place_window(int n, const Rect& work_area, const Rect& frame = {});

// What the player is told when the --scale they asked for is lowered to
// `used` to fit the screen; nothing when it is not lowered or they asked
// for none.
std::optional<std::string> scale_note(std::optional<int> asked, int used);

// `client` moved in as little as needed for it and its frame to fit
// `work_area`; a window too big for it keeps its title bar on screen.
Rect keep_on_screen(Rect client, const Rect& work_area, const Rect& frame);

}  // namespace ui
