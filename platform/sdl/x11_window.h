// What SDL leaves unsaid to an X11 window manager: which title-bar buttons
// and actions the window has, and that its position is the client area's.
#pragma once

#include <SDL.h>

#include <optional>

namespace ui::sdl {

// Call before the window is first shown. Does nothing off X11.
void settle_x11_window(SDL_Window* window);

// Lets the window manager give the window the whole screen (`allow`), or
// takes that back as settle_x11_window had it. Does nothing off X11.
void allow_x11_fullscreen(SDL_Window* window, bool allow);

// The X server's Xft.dpi resource, as desktops set it for their scale;
// nothing off X11 or when it is not set.
std::optional<double> x11_resource_dpi();

}  // namespace ui::sdl
