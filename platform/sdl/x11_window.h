// What SDL leaves unsaid to an X11 window manager: which title-bar buttons
// and actions the window has, and that its position is the client area's.
#pragma once

#include <SDL.h>

#include <optional>

#include "ui/image.h"

namespace ui::sdl {

// Call before the window is first shown. Does nothing off X11.
void settle_x11_window(SDL_Window* window);

// Lets the window manager give the window the whole screen (`allow`), or
// takes that back as settle_x11_window had it. Does nothing off X11.
void allow_x11_fullscreen(SDL_Window* window, bool allow);
// The window manager's frame around the client area, each side's
// thickness (x = left, y = top, w = right, h = bottom), asked for before the
// first map (_NET_REQUEST_FRAME_EXTENTS) and waited for a moment; no frame
// without a window manager; nothing off X11 or when the window manager does
// not answer. Call after settle_x11_window: the frame depends on its hints.
std::optional<Rect> x11_frame_before_map(SDL_Window* window);

// The frame once the window is mapped: _NET_FRAME_EXTENTS, else measured
// from the window the window manager put around the client area.
std::optional<Rect> x11_frame_after_map(SDL_Window* window);

// Puts the client area's corner at (x, y) and its size to w x h, as the
// static gravity settle_x11_window set reads them. SDL's own calls would
// take the frame off the position a second time.
void x11_place_client(SDL_Window* window, const Rect& client);

// The X server's Xft.dpi resource, as desktops set it for their scale;
// nothing off X11 or when it is not set.
std::optional<double> x11_resource_dpi();

}  // namespace ui::sdl
