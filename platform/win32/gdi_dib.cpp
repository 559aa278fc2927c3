/*
 * Creates a GDI bitmap whose pixels are also plain memory, and copies Image32 pictures in and out
 * of it. The bitmap stays selected in its own memory device context for the object's whole life,
 * and both copies flush GDI before touching the pixels.
 */
#include "platform/win32/gdi_dib.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ui::win32 {

Dib::Dib(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("a picture needs at least one pixel");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down, rows as in Image32
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = ::CreateCompatibleDC(nullptr);
  if (dc_) bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc_ || !bitmap_ || !bits) {
    if (dc_) ::DeleteDC(dc_);
    throw std::runtime_error("cannot make a " + std::to_string(width) + " x " +
                             std::to_string(height) + " picture for GDI");
  }
  bits_ = static_cast<Pixel*>(bits);
  // The previous bitmap is kept because the destructor must select it back before deleting this
  // one.
  old_ = ::SelectObject(dc_, bitmap_);
}

Dib::~Dib() {
  ::SelectObject(dc_, old_);
  ::DeleteObject(bitmap_);
  ::DeleteDC(dc_);
}

void Dib::load(const Image32& image) {
  ::GdiFlush();
  // One block copy without a size check: `image` must hold at least width_ x height_ pixels.
  std::memcpy(bits_, image.pixels.data(),
              static_cast<std::size_t>(width_) * height_ * sizeof(Pixel));
}

void Dib::store(Image32& image, const Rect& part) const {
  ::GdiFlush();
  // Pixels keep their coordinates, and a part outside the bitmap copies nothing.
  const int x0 = std::max(part.x, 0), y0 = std::max(part.y, 0);
  const int x1 = std::min(part.right(), width_), y1 = std::min(part.bottom(), height_);
  for (int y = y0; y < y1; ++y) {
    const Pixel* in = row(y);
    Pixel* out = image.row(y);
    for (int x = x0; x < x1; ++x) out[x] = in[x] | 0xFF000000u;
  }
}

}  // namespace ui::win32
