#include "ui/raster.h"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

// Plain loops over restrict pointers: the compiler turns them into vector
// code, which keeps a whole frame at about memory speed. On x86-64 Linux a
// second, AVX2 version is built beside the portable one and picked at load
// time, so one program runs on any x86-64 and uses the wider vectors where
// the CPU has them.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define QUARNEL_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QUARNEL_WIDE_VECTORS
#endif

QUARNEL_WIDE_VECTORS
void or_row(Pixel* __restrict d, const Pixel* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i] |= s[i];
}

QUARNEL_WIDE_VECTORS
void and_row(Pixel* __restrict d, const Pixel* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i] &= s[i];
}

// Each of w pixels N times along a row. With N known the loop becomes
// vector shuffles; the common scales get a copy each.
template <int N>
inline void widen(Pixel* __restrict d, const Pixel* __restrict s, int w) {
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < N; ++k) d[x * N + k] = s[x];
  }
}

QUARNEL_WIDE_VECTORS
void widen2(Pixel* __restrict d, const Pixel* __restrict s, int w) { widen<2>(d, s, w); }
QUARNEL_WIDE_VECTORS
void widen3(Pixel* __restrict d, const Pixel* __restrict s, int w) { widen<3>(d, s, w); }
QUARNEL_WIDE_VECTORS
void widen4(Pixel* __restrict d, const Pixel* __restrict s, int w) { widen<4>(d, s, w); }

void widen_row(Pixel* __restrict d, const Pixel* __restrict s, int w, int n) {
  switch (n) {
    case 1: std::memcpy(d, s, static_cast<std::size_t>(w) * sizeof(Pixel)); return;
    case 2: widen2(d, s, w); return;
    case 3: widen3(d, s, w); return;
    case 4: widen4(d, s, w); return;
    default:
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < n; ++k) *d++ = s[x];
      }
  }
}

}  // namespace

bool ClipBlock(int& x, int& y, int& w, int& h, int dst_w, int dst_h, int& sx, int& sy, int src_w,
               int src_h) {
  // Clip against the destination and the source in one go: a shift of the
  // block's start moves both corners alike.
  if (x < 0) {
    w += x;
    sx -= x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    sy -= y;
    y = 0;
  }
  if (sx < 0) {
    w += sx;
    x -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    y -= sy;
    sy = 0;
  }
  w = std::min({w, dst_w - x, src_w - sx});
  h = std::min({h, dst_h - y, src_h - sy});
  return w > 0 && h > 0;
}

void RasterRow(Pixel* d, const Pixel* s, int n, Rop rop) {
  switch (rop) {
    case Rop::SrcCopy: std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(Pixel)); break;
    case Rop::SrcPaint: or_row(d, s, n); break;
    case Rop::SrcAnd: and_row(d, s, n); break;
  }
}

void BitBlt(Image32& dst, int x, int y, int w, int h, const Image32& src, int sx, int sy, Rop rop) {
  if (!ClipBlock(x, y, w, h, dst.width, dst.height, sx, sy, src.width, src.height)) return;

  if (&dst == &src) {
    // Same picture: take a copy first so overlapping rows read old pixels.
    Image32 copy = src;
    BitBlt(dst, x, y, w, h, copy, sx, sy, rop);
    return;
  }

  for (int row = 0; row < h; ++row) {
    RasterRow(dst.row(y + row) + x, src.row(sy + row) + sx, w, rop);
  }
}

void Enlarge(const Pixel* src, int src_pitch, Pixel* dst, int dst_pitch, const Rect& r, int n) {
  const std::size_t row_bytes = static_cast<std::size_t>(r.w) * n * sizeof(Pixel);
  for (int y = r.y; y < r.bottom(); ++y) {
    const Pixel* s = src + static_cast<std::ptrdiff_t>(y) * src_pitch + r.x;
    Pixel* first = dst + static_cast<std::ptrdiff_t>(y) * n * dst_pitch + r.x * n;
    widen_row(first, s, r.w, n);
    // The other n - 1 rows of the block are the same row again.
    for (int k = 1; k < n; ++k)
      std::memcpy(first + static_cast<std::ptrdiff_t>(k) * dst_pitch, first, row_bytes);
  }
}

}  // namespace ui
