// Our own BitBlt: the three raster operations the stage is built from.
#pragma once

#include <cstdint>

#include "ui/image.h"

namespace ui {

// The classic ternary raster operation codes, kept as their numbers so the
// frame tables read like the drawing calls they describe.
enum class Rop : std::uint32_t {
  SrcCopy = 0x00CC0020,   // dst = src
  SrcPaint = 0x00EE0086,  // dst = dst OR src
  SrcAnd = 0x008800C6,    // dst = dst AND src
};

// Copies a w x h block from (sx, sy) of src to (x, y) of dst. The block is
// clipped to both pictures: only pixels inside both take part.
void BitBlt(Image32& dst, int x, int y, int w, int h, const Image32& src, int sx, int sy, Rop rop);

// A block clipped to both pictures, as BitBlt clips it; false when nothing
// of it is left.
bool ClipBlock(int& x, int& y, int& w, int& h, int dst_w, int dst_h, int& sx, int& sy, int src_w,
               int src_h);
// One row of a block: n pixels of `s` onto `d` by the raster operation.
void RasterRow(Pixel* d, const Pixel* s, int n, Rop rop);

// The block `r` of a 1x picture onto a picture `n` times as large, every
// pixel becoming an n x n block of its colour: nearest neighbour, exact.
// Pitches are in pixels; `r` must lie inside the source.
void Enlarge(const Pixel* src, int src_pitch, Pixel* dst, int dst_pitch, const Rect& r, int n);

}  // namespace ui
