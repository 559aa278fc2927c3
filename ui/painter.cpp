/*
 * Redraws the parts of the window where the controls differ from what the screen last got. The
 * public calls lead to paint(), which asks changes() for rectangles, has draw() compose stage and
 * labels inside them, then updates shown_ and shown_labels_ and hands the rectangles to the
 * canvas. Those two copies must match the screen after a paint, since the next comparison rests on
 * them. The rectangles are in client coordinates, while the stage image counts from the corner of
 * stage_area().
 */
#include "ui/painter.h"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

Rect client() { return {0, 0, kForm1Design.client_width, kForm1Design.client_height}; }
Rect stage_area() { return kPictureDesign[index(PictureId::Picture1)].rect; }

bool empty(const Rect& r) { return r.empty(); }

// A label's place on the client area, or nothing if it draws nothing.
Rect on_screen(const LabelState& s) {
  if (!s.shown) return {};
  const Rect area = stage_area();
  return intersect({area.x + s.rect.x, area.y + s.rect.y, s.rect.w, s.rect.h}, area);
}

// Font, colours and alignment come from kLabelDesign, not from the state, so they are not
// compared.
bool same(const LabelState& a, const LabelState& b) {
  return a.shown == b.shown && a.text == b.text && a.rect.x == b.rect.x && a.rect.y == b.rect.y &&
         a.rect.w == b.rect.w && a.rect.h == b.rect.h;
}

// The rows and columns within `within` where two stage images of one size
// differ, as one rectangle.
Rect difference(const Image32& a, const Image32& b, const Rect& within) {
  const Rect w = intersect(within, {0, 0, a.width, a.height});
  if (empty(w)) return {};
  int top = -1, bottom = -1, left = w.right(), right = -1;
  const std::size_t bytes = static_cast<std::size_t>(w.w) * sizeof(Pixel);
  for (int y = w.y; y < w.bottom(); ++y) {
    const Pixel* pa = a.row(y);
    const Pixel* pb = b.row(y);
    if (std::memcmp(pa + w.x, pb + w.x, bytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int l = w.x;
    while (pa[l] == pb[l]) ++l;
    // memcmp found a difference in this row, so both scans stop inside w without a bounds test.
    int r = w.right() - 1;
    while (pa[r] == pb[r]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Adds `r`, merging it with a rectangle it overlaps so few, larger
// rectangles reach the screen.
void add(std::vector<Rect>& rects, Rect r) {
  if (empty(r)) return;
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = rects.begin(); it != rects.end(); ++it) {
      if (empty(intersect(*it, r))) continue;
      const int x0 = std::min(it->x, r.x), y0 = std::min(it->y, r.y);
      // The union can reach a rectangle already passed over, so the search starts again until
      // nothing overlaps; the list thus holds no overlapping pair. {0, 0, 10, 10} and {5, 5, 10,
      // 10} become {0, 0, 15, 15}.
      r = {x0, y0, std::max(it->right(), r.right()) - x0, std::max(it->bottom(), r.bottom()) - y0};
      rects.erase(it);
      merged = true;
      break;
    }
  }
  rects.push_back(r);
}

}  // namespace

Painter::Painter(const Controls& controls, Canvas& canvas) : controls_(controls), canvas_(canvas) {}

void Painter::present(const Rect& changed) { paint(changed); }

void Painter::refresh() {
  // The empty rectangle leaves the stage out of the comparison, so after the first full paint this
  // looks for label changes alone.
  if (controls_.revision() != painted_) paint({});
}

void Painter::repaint_all() {
  all_ = true;
  paint({});
}

std::vector<Rect> Painter::changes(const Rect& stage_changed) const {
  std::vector<Rect> rects;
  if (all_) {
    // Returning here also keeps difference() away from shown_ before it has an image.
    rects.push_back(client());
    return rects;
  }
  const Image32& image = controls_.picture(PictureId::Picture1);
  Rect d = difference(image, shown_, stage_changed);
  d.x += stage_area().x;
  d.y += stage_area().y;
  add(rects, d);
  for (int i = 0; i < kLabelCount; ++i) {
    const LabelState& now = controls_.label(static_cast<LabelId>(i));
    if (same(now, shown_labels_[i])) continue;
    // The old place is redrawn to wipe the label, the new one to show it.
    add(rects, on_screen(shown_labels_[i]));
    add(rects, on_screen(now));
  }
  return rects;
}

void Painter::paint(const Rect& stage_changed) {
  // Has to come before shown_, shown_labels_ and all_ are updated below, as it reads them.
  const std::vector<Rect> rects = changes(stage_changed);
  for (const Rect& r : rects) draw(r);
  // The strip under the stage shows the window's own background.
  if (all_) {
    const Rect area = stage_area();
    canvas_.fill(
        {0, area.bottom(), kForm1Design.client_width, kForm1Design.client_height - area.bottom()},
        kForm1Design.background);
  }
  // Keep what the screen now has; only the changed rows need copying.
  const Image32& image = controls_.picture(PictureId::Picture1);
  if (all_ || shown_.width != image.width || shown_.height != image.height) {
    shown_ = image;
  } else {
    // A rectangle that a label caused is copied too, because draw() took its stage pixels from the
    // current image.
    for (const Rect& r : rects) {
      const Rect s = intersect({r.x - stage_area().x, r.y - stage_area().y, r.w, r.h},
                               {0, 0, image.width, image.height});
      for (int y = s.y; y < s.bottom(); ++y) {
        std::memcpy(shown_.row(y) + s.x, image.row(y) + s.x,
                    static_cast<std::size_t>(s.w) * sizeof(Pixel));
      }
    }
  }
  for (int i = 0; i < kLabelCount; ++i) shown_labels_[i] = controls_.label(static_cast<LabelId>(i));
  all_ = false;
  // Recorded even when nothing differed, so refresh() does not compare again for this revision.
  painted_ = controls_.revision();
  if (!rects.empty()) canvas_.show(rects);
}

void Painter::draw(const Rect& area_rect) {
  const Rect area = stage_area();
  const Rect r = intersect(area_rect, area);
  if (empty(r)) return;
  canvas_.stage(controls_.picture(PictureId::Picture1), {r.x - area.x, r.y - area.y, r.w, r.h}, r.x,
                r.y);
  // kLabelStacking runs front to back; paint from the back.
  for (auto it = kLabelStacking.rbegin(); it != kLabelStacking.rend(); ++it) {
    const LabelState& state = controls_.label(*it);
    const Rect label = on_screen(state);
    const Rect clip = intersect(label, r);
    if (empty(clip)) continue;
    const LabelDesign& design = kLabelDesign[index(*it)];
    if (design.opaque) canvas_.fill(clip, design.background);
    // Tested after the fill: an opaque label without text still covers what is behind it.
    if (state.text.empty()) continue;
    // Placed from the whole label, not the clipped part, so a partial redraw puts the letters
    // where they were. Centring 40 pixels of text in 100 adds 30; 120 pixels gives -10, and clip
    // cuts both ends.
    const int x0 = area.x + state.rect.x, y0 = area.y + state.rect.y;
    int x = x0;
    if (design.align == Align::Centre) {
      x = x0 + (state.rect.w - canvas_.text_width(design.font_px, state.text)) / 2;
    }
    canvas_.text(design.font_px, design.colour, state.text, x, y0, clip);
  }
}

}  // namespace ui
