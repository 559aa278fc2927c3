// The sprite layout and the four frames, written out on their own, apart
// from the game's tables: the frame tests and the end-to-end tests work out
// what a frame must look like from this alone.
#pragma once

#include <vector>

#include "ui/frames.h"
#include "ui/image.h"

namespace independent_frames {

using ui::Frame;
using ui::Image32;
using ui::Pixel;

// A slip in the game's tables (a piece moved, a sheet rectangle changed, two
// pieces swapped) shows as a wrong pixel.
struct Layout {
  int sx, sy, w, h;  // sheet rectangle
  int x, y;          // stage position
};
constexpr Layout kCentre = {0, 0, 140, 140, 180, 150};
constexpr Layout kKneaderOut = {140, 0, 140, 140, 110, 130};
constexpr Layout kKneaderIn = {290, 0, 140, 140, 110, 130};
constexpr Layout kMiss1 = {0, 140, 120, 70, 200, 120};
constexpr Layout kMiss2 = {130, 140, 50, 80, 145, 130};
constexpr Layout kStrikerUp = {0, 200, 230, 270, 310, 20};
constexpr Layout kStrikerDown = {230, 200, 250, 270, 210, 20};

inline std::vector<Layout> expected_pieces(Frame f) {
  switch (f) {
    case Frame::moto: return {kCentre, kKneaderOut, kStrikerUp};
    case Frame::kone: return {kCentre, kKneaderIn, kStrikerUp};
    case Frame::pomu: return {kStrikerDown, kCentre, kKneaderOut};
    case Frame::shippai: return {kKneaderIn, kStrikerDown, kCentre, kMiss1, kMiss2};
  }
  return {};
}

// Each stage pixel worked out on its own: white, then the background where
// it reaches, then (pixel | mask) & colour for every piece covering it, in
// drawing order.
inline Pixel expected_pixel(int x, int y, const Image32& back, const Image32& mask,
                            const Image32& colour, Frame f) {
  Pixel p = ui::kWhite;
  if (x < back.width && y < back.height) p = back.at(x, y);
  for (const Layout& l : expected_pieces(f)) {
    if (x < l.x || y < l.y || x >= l.x + l.w || y >= l.y + l.h) continue;
    const int sx = l.sx + x - l.x, sy = l.sy + y - l.y;
    p = (p | mask.at(sx, sy)) & colour.at(sx, sy);
  }
  return p;
}

// A whole stage of frame `f`, 553 x 369.
inline Image32 expected_stage(const Image32& back, const Image32& mask, const Image32& colour,
                              Frame f) {
  Image32 stage(553, 369);
  for (int y = 0; y < stage.height; ++y)
    for (int x = 0; x < stage.width; ++x)
      stage.at(x, y) = expected_pixel(x, y, back, mask, colour, f);
  return stage;
}

}  // namespace independent_frames
