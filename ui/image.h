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
};

}  // namespace ui
