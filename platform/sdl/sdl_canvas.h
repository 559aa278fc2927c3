// The painter's calls through an SDL renderer, with the labels' face
// rendered by SDL_ttf. The painter draws on a 1x surface; the changed parts
// go into a texture of the same size, which is shown enlarged by the largest
// whole number that fits the window's drawable area (nearest neighbour,
// centred on black), so the picture stays sharp on any driver and at any
// device scale.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <tuple>

#include "platform/sdl/sdl_handles.h"
#include "ui/canvas.h"
#include "ui/text_cache.h"

namespace ui::sdl {

// Throws std::runtime_error: the window cannot be made or drawn with the
// current video driver, which the message names.
[[noreturn]] void cannot_draw();

class SdlCanvas final : public Canvas {
 public:
  // Opens the labels' face at every size the labels use and makes the
  // renderer and its texture; throws std::runtime_error, naming the video
  // driver, when the window cannot be drawn.
  explicit SdlCanvas(SDL_Window* window);

  void stage(const Image32& image, const Rect& src, int x, int y) override;
  void fill(const Rect& r, Pixel colour) override;
  int text_width(int font_px, const std::string& text) override;
  void text(int font_px, Pixel colour, const std::string& text, int x, int y,
            const Rect& clip) override;
  void show(const std::vector<Rect>& changed) override;

  // Device pixels per game pixel as the window stands now.
  int scale() const;
  // Shows the texture again, as the window's size or place changed.
  void present();

 private:
  SDL_Surface* rendered(int font_px, Pixel colour, const std::string& text);

  Surface frame_;  // the 1x client area: what the painter draws on
  Renderer renderer_;
  Texture texture_;  // the same at 1x, where the renderer enlarges it from
  std::map<int, Font> fonts_;
  // Rendered texts: a handful of captions and the numbers of one round.
  TextCache<std::tuple<int, Pixel, std::string>, Surface> texts_;
  // Picture1's image as an SDL surface, made once and kept while its pixels
  // stay where they are.
  Surface stage_;
  const void* stage_pixels_ = nullptr;
};

}  // namespace ui::sdl
