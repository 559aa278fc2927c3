// Loaded into the real program with LD_PRELOAD: a video driver that makes
// the window but cannot draw it. QUARNEL_TEST_CANNOT_DRAW names the step
// that fails, "renderer" or "texture"; every other call goes to SDL.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool failing(const char* step) {
  const char* which = std::getenv("QUARNEL_TEST_CANNOT_DRAW");
  if (!which || std::strcmp(which, step) != 0) return false;
  SDL_SetError("the test's stand-in cannot make a %s", step);
  return true;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  if (failing("renderer")) return nullptr;
  return real<SDL_Renderer* (*)(SDL_Window*, int, Uint32)>("SDL_CreateRenderer")(window, index,
                                                                                 flags);
}

extern "C" SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w,
                                          int h) {
  if (failing("texture")) return nullptr;
  return real<SDL_Texture* (*)(SDL_Renderer*, Uint32, int, int, int)>("SDL_CreateTexture")(
      renderer, format, access, w, h);
}
