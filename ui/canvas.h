// What the painter needs from a platform to put the stage area on screen.
// A layer only turns these calls into native ones; the rules of what goes
// where live in the painter.
#pragma once

#include <string>
#include <vector>

#include "ui/image.h"

namespace ui {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Copies `src` of the stage image to the client area at (x, y).
  virtual void stage(const Image32& image, const Rect& src, int x, int y) = 0;
  // Fills a rectangle of the client area, already clipped by the caller.
  virtual void fill(const Rect& r, Pixel colour) = 0;
  // Width in pixels of UTF-8 `text` in the labels' face at em height `font_px`.
  virtual int text_width(int font_px, const std::string& text) = 0;
  // Draws UTF-8 `text` with its top-left corner at (x, y), only inside `clip`.
  virtual void text(int font_px, Pixel colour, const std::string& text, int x, int y,
                    const Rect& clip) = 0;
  // Puts what was drawn on the screen at once; only `changed` differs from
  // what the screen showed before.
  virtual void show(const std::vector<Rect>& changed) = 0;
};

}  // namespace ui
