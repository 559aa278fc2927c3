#include "ui/sdl/sdl_pictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include "ui/sdl/sdl_handles.h"

namespace ui::sdl {

Image32 SdlPictures::load(const std::string& file) {
  Surface loaded(IMG_Load(file.c_str()));
  if (!loaded) throw PictureError(file + ": cannot load the picture: " + IMG_GetError());
  Surface argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) throw PictureError(file + ": cannot convert the picture: " + SDL_GetError());
  Image32 image(argb->w, argb->h);
  SDL_LockSurface(argb.get());
  for (int y = 0; y < argb->h; ++y) {
    const auto* src = reinterpret_cast<const Pixel*>(static_cast<const Uint8*>(argb->pixels) +
                                                     static_cast<std::size_t>(y) * argb->pitch);
    Pixel* dst = image.row(y);
    for (int x = 0; x < argb->w; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  SDL_UnlockSurface(argb.get());
  return image;
}

}  // namespace ui::sdl
