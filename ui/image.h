// A plain 32-bit picture: what the stage, the sheets and the background are.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// 0xAARRGGBB. Alpha stays 0xFF everywhere: the raster operations work on the
// colour bits, and OR/AND of two opaque pixels stays opaque.
using Pixel = std::uint32_t;

constexpr Pixel rgb(unsigned r, unsigned g, unsigned b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
constexpr unsigned red(Pixel p) { return p >> 16 & 0xFF; }
constexpr unsigned green(Pixel p) { return p >> 8 & 0xFF; }
constexpr unsigned blue(Pixel p) { return p & 0xFF; }
constexpr Pixel kWhite = rgb(255, 255, 255);
constexpr Pixel kBlack = rgb(0, 0, 0);

struct Image32 {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;

  Image32() = default;
  Image32(int w, int h, Pixel fill = kWhite)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

  Pixel* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const Pixel* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
  Pixel& at(int x, int y) { return row(y)[x]; }
  Pixel at(int x, int y) const { return row(y)[x]; }
  bool empty() const { return pixels.empty(); }
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  constexpr bool contains(int px, int py) const {
    return px >= x && px < x + w && py >= y && py < y + h;
  }
  constexpr bool empty() const { return w <= 0 || h <= 0; }
};

// The part two rectangles share; an empty one at the origin when none.
constexpr Rect intersect(const Rect& a, const Rect& b) {
  const int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
  const int x1 = a.right() < b.right() ? a.right() : b.right();
  const int y1 = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ui
