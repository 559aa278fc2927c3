// The painter's calls on the page's canvas: the stage through putImageData,
// the labels through the canvas's own text drawing in the labels' font.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/canvas.h"
#include "ui/text_cache.h"

namespace ui::web {

class WebCanvas final : public Canvas {
 public:
  void stage(const Image32& image, const Rect& src, int x, int y) override;
  void fill(const Rect& r, Pixel colour) override;
  int text_width(int font_px, const std::string& text) override;
  void text(int font_px, Pixel colour, const std::string& text, int x, int y,
            const Rect& clip) override;
  // Only what changed goes onto the page, in one copy; the browser shows
  // it at its next frame, all at once.
  void show(const std::vector<Rect>& changed) override;

 private:
  // The stage image in the canvas's byte order, brought up to date only
  // where the painter copies from.
  std::vector<std::uint32_t> rgba_;
  TextCache<std::pair<int, std::string>, int> widths_;
};

// 0xAARRGGBB to the bytes R, G, B, A in memory (wasm is little-endian).
constexpr std::uint32_t to_rgba(Pixel p) { return (p & 0xFF00FF00u) | red(p) | blue(p) << 16; }

}  // namespace ui::web
