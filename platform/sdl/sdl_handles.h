// Owning handles for the SDL objects the layer keeps.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace ui::sdl {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct FontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Font = std::unique_ptr<TTF_Font, FontDeleter>;

}  // namespace ui::sdl
