// The painter's calls through an SDL renderer, with the labels' face
// rendered by SDL_ttf. The painter draws on a 1x surface; the picture is
// shown enlarged by the largest whole number that fits the window's drawable
// area (nearest neighbour, centred on black), so it stays sharp on any
// driver and at any device scale. The texture holds it already enlarged,
// and only the changed parts are enlarged into it: a renderer stretching
// the whole picture at every frame would cost more than the rest of the
// frame together.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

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

 private:
  // The same for a drawable area of w x h device pixels.
  int fitting_scale(int w, int h) const;
  // Puts parts_ of the texture, or all of it where it must, on the screen.
  void present();
  SDL_Surface* rendered(int font_px, Pixel colour, const std::string& text);
  // Makes the texture for the scale `n`: at `n` times the client area, or at
  // 1x where the renderer cannot hold that; false, the old one kept, when it
  // can make neither.
  bool make_texture(int n);
  // Enlarges `r` of the frame into the texture.
  void enlarge(const Rect& r);

  Surface frame_;  // the 1x client area: what the painter draws on
  Renderer renderer_;
  // The frame enlarged texture_scale_ times; the renderer enlarges it the
  // rest of the way only where it could not be made at the full scale.
  Texture texture_;
  int texture_scale_ = 0;
  int made_for_ = 0;  // the scale texture_ was made for
  // The client rectangles the last show() changed.
  std::vector<Rect> parts_;
  // The renderer draws into memory that keeps the last frame (the software
  // one into the window surface); whole_: the texture is new since.
  bool keeps_picture_ = false;
  bool whole_ = true;
  int shown_w_ = 0, shown_h_ = 0;  // the drawable area the last frame went to
  // The window's own format where it stores a Pixel's bytes, so copying the
  // texture onto the window is a plain copy.
  Uint32 texture_format_ = SDL_PIXELFORMAT_ARGB8888;
  std::map<int, Font> fonts_;
  // Rendered texts: a handful of captions and the numbers of one round.
  TextCache<std::tuple<int, Pixel, std::string>, Surface> texts_;
  // Picture1's image as an SDL surface, made once and kept while its pixels
  // stay where they are.
  Surface stage_;
  const void* stage_pixels_ = nullptr;
};

}  // namespace ui::sdl
