#include "ui/stage.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// Our own device: Picture1's image as destination, the holders' as sources.
// The blits of a frame are gathered and then run row by row: each stage row
// gets the clear, the background and every piece's two passes in their
// order while it is in the cache. Every pixel still sees exactly the
// operations of the list, in order, so the result is that of blitting one
// block after the other; the stage is written once instead of three times.
class ImageTarget final : public BlitTarget {
 public:
  ImageTarget(Image32& stage, const Image32& background, const Image32& mask, const Image32& colour)
      : stage_(stage), background_(background), mask_(mask), colour_(colour) {
    ops_.reserve(16);  // a frame has at most 12
  }
  ~ImageTarget() override { run(); }
  ImageTarget(const ImageTarget&) = delete;
  ImageTarget& operator=(const ImageTarget&) = delete;

  void clear(Pixel colour) override {
    ops_.push_back({nullptr, 0, 0, stage_.width, stage_.height, 0, 0, Rop::SrcCopy, colour});
  }
  void blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) override {
    const Image32& src = holder(source);
    if (&src == &stage_) {
      run();
      BitBlt(stage_, x, y, w, h, src, sx, sy, rop);
      return;
    }
    if (!ClipBlock(x, y, w, h, stage_.width, stage_.height, sx, sy, src.width, src.height)) return;
    ops_.push_back({&src, x, y, w, h, sx, sy, rop, 0});
  }

 private:
  struct Op {
    const Image32* src;  // none: a clear
    int x, y, w, h, sx, sy;
    Rop rop;
    Pixel colour;
  };

  void run() {
    for (int y = 0; y < stage_.height; ++y) {
      Pixel* row = stage_.row(y);
      for (std::size_t i = 0; i < ops_.size(); ++i) {
        const Op& op = ops_[i];
        if (y < op.y || y >= op.y + op.h) continue;
        if (op.src) {
          RasterRow(row + op.x, op.src->row(op.sy + y - op.y) + op.sx, op.w, op.rop);
          continue;
        }
        // A clear that a copy from the corner is about to cover needs to
        // fill only what the copy leaves.
        int from = op.x;
        if (i + 1 < ops_.size()) {
          const Op& next = ops_[i + 1];
          if (next.src && next.rop == Rop::SrcCopy && next.x <= op.x && y >= next.y &&
              y < next.y + next.h) {
            from = std::max(from, next.x + next.w);
          }
        }
        if (from < op.x + op.w) std::fill(row + from, row + op.x + op.w, op.colour);
      }
    }
    ops_.clear();
  }

  const Image32& holder(PictureId id) const {
    switch (id) {
      case PictureId::Picture2: return colour_;
      case PictureId::Picture3: return mask_;
      case PictureId::Picture4: return background_;
      case PictureId::Picture1: break;
    }
    return stage_;
  }
  Image32& stage_;
  const Image32& background_;
  const Image32& mask_;
  const Image32& colour_;
  std::vector<Op> ops_;
};

}  // namespace

void compose_frame(BlitTarget& target, Frame f) {
  target.clear(kWhite);
  target.blit(0, 0, kBackgroundBlockWidth, kBackgroundBlockHeight, PictureId::Picture4, 0, 0,
              Rop::SrcCopy);
  const FrameDesign& fd = frame(f);
  for (int i = 0; i < fd.count; ++i) {
    const Placement& p = fd.pieces[i];
    const Rect& r = piece(p.piece).sheet;
    target.blit(p.x, p.y, r.w, r.h, PictureId::Picture3, r.x, r.y, Rop::SrcPaint);
    target.blit(p.x, p.y, r.w, r.h, PictureId::Picture2, r.x, r.y, Rop::SrcAnd);
  }
}

void compose_frame(Image32& stage, const Image32& background, const Image32& mask,
                   const Image32& colour, Frame f) {
  ImageTarget target(stage, background, mask, colour);
  compose_frame(target, f);
}

void Stage::draw(Frame f) {
  // The same frame from the same pictures is the same pixels: composing it
  // again would change nothing, so an idle round costs a comparison a tick.
  // It is still presented, so what follows it still comes after it.
  const bool same = last_ == f && pictures_ == controls_.pictures_revision();
  if (!same) {
    if (pictures_ != controls_.pictures_revision()) last_.reset();
    compose_frame(controls_.picture(PictureId::Picture1), controls_.picture(PictureId::Picture4),
                  controls_.picture(PictureId::Picture3), controls_.picture(PictureId::Picture2),
                  f);
  }
  presenter_.present(frame_change(last_, f));
  last_ = f;
  pictures_ = controls_.pictures_revision();
}

Rect frame_change(std::optional<Frame> last, Frame next) {
  if (!last) return Presenter::kWholeStage;
  if (*last == next) return {};
  int x0 = 1 << 16, y0 = 1 << 16, x1 = 0, y1 = 0;
  for (Frame f : {*last, next}) {
    const FrameDesign& fd = frame(f);
    for (int i = 0; i < fd.count; ++i) {
      const Placement& p = fd.pieces[i];
      const Rect& r = piece(p.piece).sheet;
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x + r.w);
      y1 = std::max(y1, p.y + r.h);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ui
