// Pictures of random opaque pixels: every bit of every pixel matters to the
// raster operations, so any slip in a copy shows.
#pragma once

#include <random>

#include "ui/image.h"

inline ui::Image32 random_image(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  ui::Image32 img(w, h);
  for (ui::Pixel& p : img.pixels) p = rng() | 0xFF000000u;
  return img;
}
