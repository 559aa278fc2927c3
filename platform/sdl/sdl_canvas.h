// The painter's calls on an SDL window surface, with the labels' face
// rendered by SDL_ttf. At a scale above 1 the painter draws on a 1x surface
// of the window surface's own format, and only the changed rectangles are
// enlarged onto the window.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <tuple>

#include "platform/sdl/sdl_handles.h"
#include "ui/canvas.h"
#include "ui/text_cache.h"

namespace ui::sdl {

class SdlCanvas final : public Canvas {
 public:
  // Opens the labels' face at every size the labels use; throws
  // std::runtime_error when it cannot.
  SdlCanvas(SDL_Window* window, int scale);

  void stage(const Image32& image, const Rect& src, int x, int y) override;
  void fill(const Rect& r, Pixel colour) override;
  int text_width(int font_px, const std::string& text) override;
  void text(int font_px, Pixel colour, const std::string& text, int x, int y,
            const Rect& clip) override;
  void show(const std::vector<Rect>& changed) override;

 private:
  SDL_Surface* rendered(int font_px, Pixel colour, const std::string& text);
  // Where the painter's calls draw: the window surface itself at 1x.
  SDL_Surface* target();

  SDL_Window* window_;
  int scale_;
  Surface frame_;  // the 1x client area, at a scale above 1
  std::map<int, Font> fonts_;
  // Rendered texts: a handful of captions and the numbers of one round.
  TextCache<std::tuple<int, Pixel, std::string>, Surface> texts_;
  // Picture1's image as an SDL surface, made once and kept while its pixels
  // stay where they are.
  Surface stage_;
  const void* stage_pixels_ = nullptr;
};

}  // namespace ui::sdl
