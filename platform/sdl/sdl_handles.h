// Owning handles for the SDL objects the layer keeps.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace ui::sdl {

// unique_ptr skips its deleter when empty, so none of these handles needs a null check.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using Renderer = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// SDL_DestroyRenderer frees the renderer's textures too, so a Texture must be released before its
// Renderer.
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

// Fonts must be closed before TTF_Quit.
struct FontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Font = std::unique_ptr<TTF_Font, FontDeleter>;

}  // namespace ui::sdl
