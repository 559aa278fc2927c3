// The stage area on screen: the stage image, then the shown labels from back
// to front, each filled if opaque and its text drawn from its top edge, left
// or centred, cut off at the label's edges and the stage's. Shared by every
// platform; only the parts that changed since the last paint are redrawn.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/stage.h"

namespace ui {

class Painter final : public Presenter {
 public:
  Painter(const Controls& controls, Canvas& canvas);

  // The stage was drawn: show it with the labels over it before anything else
  // happens. Only `changed` of the stage is compared with what the screen has.
  void present(const Rect& changed) override;

  // The loop is idle: bring the screen up to date if a label changed.
  void refresh();
  // The window was uncovered: draw all of it again.
  void repaint_all();

 private:
  void paint(const Rect& stage_changed);
  // Client rectangles that differ between the screen and the controls: what
  // a paint redraws.
  std::vector<Rect> changes(const Rect& stage_changed) const;
  void draw(const Rect& area);

  const Controls& controls_;
  Canvas& canvas_;
  Image32 shown_;  // the stage image as the screen last got it
  std::array<LabelState, kLabelCount> shown_labels_;
  bool all_ = true;  // nothing is on the screen yet
  std::uint64_t painted_ = ~std::uint64_t{0};
};

}  // namespace ui
