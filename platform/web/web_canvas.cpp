/*
 * Draws the game through the page's functions. Stage pixels are converted into a kept buffer and
 * copied from there, while fills and labels go straight to the page's calls. show() ends a frame
 * by putting what changed onto the page.
 */
#include "platform/web/web_canvas.h"

#include <algorithm>

#include "platform/web/page.h"

namespace ui::web {
namespace {

std::uint32_t rgb_of(Pixel p) { return p & 0xFFFFFFu; }

}  // namespace

void WebCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
  if (rgba_.size() != size) rgba_.assign(size, 0);
  const Rect in = intersect(src, {0, 0, image.width, image.height});
  if (in.empty()) return;
  for (int row = in.y; row < in.bottom(); ++row) {
    const Pixel* from = image.row(row);
    std::uint32_t* to = rgba_.data() + static_cast<std::size_t>(row) * image.width;
    for (int col = in.x; col < in.right(); ++col) to[col] = to_rgba(from[col]);
  }
  // Clipping shifts the destination by as much as it cut off: with src.x = -5 and x = 10, in.x is
  // 0 and the copy lands at 15.
  quarnel_put_stage(reinterpret_cast<const std::uint8_t*>(rgba_.data()), image.width, image.height,
                    in.x, in.y, in.w, in.h, x + (in.x - src.x), y + (in.y - src.y));
}

void WebCanvas::fill(const Rect& r, Pixel colour) {
  quarnel_fill(r.x, r.y, r.w, r.h, rgb_of(colour));
}

int WebCanvas::text_width(int font_px, const std::string& text) {
  auto key = std::make_pair(font_px, text);
  // The size is in the key because one text has a different width at each font size.
  if (const int* cached = widths_.find(key)) return *cached;
  return widths_.put(std::move(key), quarnel_text_width(font_px, text.c_str()));
}

void WebCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  quarnel_text(font_px, rgb_of(colour), text.c_str(), x, y, clip.x, clip.y, clip.w, clip.h);
}

void WebCanvas::show(const std::vector<Rect>& changed) {
  if (changed.empty()) return;
  int left = changed.front().x, top = changed.front().y;
  int right = changed.front().right(), bottom = changed.front().bottom();
  // Grows one box around them all: spans 0 to 10 and 50 to 60 give a copy 60 wide, gap included.
  for (const Rect& r : changed) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.right());
    bottom = std::max(bottom, r.bottom());
  }
  quarnel_show(left, top, right - left, bottom - top);
}

}  // namespace ui::web
