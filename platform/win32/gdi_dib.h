// A 32-bit top-down DIB section with its own memory device context: a
// picture GDI can draw on and blit from, whose pixels the game can also
// read and write directly (0x00RRGGBB, the same layout as Image32).
#pragma once

#include <windows.h>

#include "ui/image.h"

namespace ui::win32 {

class Dib {
 public:
  // Throws std::runtime_error when GDI cannot make it.
  Dib(int width, int height);
  ~Dib();
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Direct access to the pixels; call GdiFlush() first when GDI drew last.
  Pixel* row(int y) { return bits_ + static_cast<std::size_t>(y) * width_; }
  const Pixel* row(int y) const { return bits_ + static_cast<std::size_t>(y) * width_; }

  // Copies a picture of the same size in, or its pixels out, all or those
  // within `part` (alpha set to 0xFF, which GDI leaves undefined).
  void load(const Image32& image);
  void store(Image32& image) const { store(image, {0, 0, width_, height_}); }
  void store(Image32& image, const Rect& part) const;

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  Pixel* bits_ = nullptr;
};

}  // namespace ui::win32
