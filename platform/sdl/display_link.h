// The connection to the display, watched while the game runs: when the X
// server or the Wayland compositor goes away, the player reads why in the
// game's own words, never a library's English, and the game ends with 1.
#pragma once

#include <SDL.h>

#include <string>

namespace ui::sdl {

// X11: a lost connection prints the message and ends the program with 1
// from inside Xlib, which cannot go on. Does nothing on other drivers.
void watch_display(SDL_Window* window);

// Wayland: the compositor has closed the connection (SDL then only says
// SDL_QUIT, as for a closed window).
bool display_lost(SDL_Window* window);

// What the player reads when the display went away.
std::string display_lost_message();

}  // namespace ui::sdl
