/*
 * Hands the painter's calls to the page's own drawing functions. Stage pixels are first converted
 * into rgba_, a buffer as large as the whole stage that lasts between calls, so a call converts
 * only the part it was given. Text widths are remembered by font size and text.
 */
#include "ui/web/web_canvas.h"

#include <algorithm>

#include "ui/web/page.h"

namespace ui::web {
namespace {

// Enough for every number of a long session; past it the cache starts over.
constexpr std::size_t kMaxCachedWidths = 256;

// Drops the top byte: 0xFF102030 becomes 0x102030.
std::uint32_t rgb_of(Pixel p) { return p & 0xFFFFFFu; }

}  // namespace

void WebCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
  if (rgba_.size() != size) rgba_.assign(size, 0);
  // Cuts src to the image, so a rectangle as large as Presenter::kWholeStage is fine here.
  const int x0 = std::max(src.x, 0), y0 = std::max(src.y, 0);
  const int x1 = std::min(src.right(), image.width), y1 = std::min(src.bottom(), image.height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int row = y0; row < y1; ++row) {
    const Pixel* from = image.row(row);
    std::uint32_t* to = rgba_.data() + static_cast<std::size_t>(row) * image.width;
    for (int col = x0; col < x1; ++col) to[col] = to_rgba(from[col]);
  }
  // The target moves by as much as the cut took off: src.x = -5 with x = 10 gives x0 = 0 and a
  // target of 15.
  quarnel_put_stage(reinterpret_cast<const std::uint8_t*>(rgba_.data()), image.width, image.height,
                    x0, y0, x1 - x0, y1 - y0, x + (x0 - src.x), y + (y0 - src.y));
}

void WebCanvas::fill(const Rect& r, Pixel colour) {
  quarnel_fill(r.x, r.y, r.w, r.h, rgb_of(colour));
}

int WebCanvas::text_width(int font_px, const std::string& text) {
  auto key = std::make_pair(font_px, text);
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  if (widths_.size() >= kMaxCachedWidths) widths_.clear();
  const int w = quarnel_text_width(font_px, text.c_str());
  widths_.emplace(std::move(key), w);
  return w;
}

void WebCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  quarnel_text(font_px, rgb_of(colour), text.c_str(), x, y, clip.x, clip.y, clip.w, clip.h);
}

}  // namespace ui::web
