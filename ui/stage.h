// Drawing a frame into the stage image and showing it: the frame walk, the
// stage the round logic draws on, and where one frame can differ from the
// last.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/controls.h"
#include "ui/frames.h"
#include "ui/image.h"
#include "ui/raster.h"

namespace ui {

// The stage's device context as the destination of the frame's blits, with
// the three holders as their sources. Our own BitBlt on the controls' images
// is one; a platform with a real GDI can give another.
class BlitTarget {
 public:
  virtual ~BlitTarget() = default;
  virtual void clear(Pixel colour) = 0;
  virtual void blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) = 0;
};

// Clear to white, copy the background, then per piece OR the mask and AND the
// colour. Presenting is the caller's business.
void compose_frame(BlitTarget& target, Frame f);

// The same onto plain images, with our own BitBlt.
void compose_frame(Image32& stage, const Image32& background, const Image32& mask,
                   const Image32& colour, Frame f);

// Shows the stage image on the screen, with the labels over it, at once.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // `changed` bounds, in stage pixels, where the image may differ from the
  // one presented last.
  virtual void present(const Rect& changed) = 0;

  static constexpr Rect kWholeStage = {0, 0, 1 << 16, 1 << 16};
};

// Where frame `next` can differ from frame `last`, both composed from the
// same pictures: nowhere when they are the same frame, else within the
// pieces of both. The background is the same in every frame.
Rect frame_change(std::optional<Frame> last, Frame next);

// What the round logic asks of the stage.
class FrameDrawer {
 public:
  virtual ~FrameDrawer() = default;
  virtual void draw(Frame f) = 0;
};

// The real stage: composes into Picture1 from the holders and presents.
class Stage final : public FrameDrawer {
 public:
  Stage(Controls& controls, Presenter& presenter) : controls_(controls), presenter_(presenter) {}
  void draw(Frame f) override;

 private:
  Controls& controls_;
  Presenter& presenter_;
  std::optional<Frame> last_;
  std::uint64_t pictures_ = 0;  // the pictures' revision last_ was composed from
};

}  // namespace ui
