#include "ui/frames.h"

#include <algorithm>

namespace ui {

// clang-format off
const std::array<PieceDesign, 7> kPieces = {{
    {"centrepiece", {0, 0, 140, 140}},
    {"kneaderout", {140, 0, 140, 140}},
    {"kneaderin", {290, 0, 140, 140}},
    {"misspiece1", {0, 140, 120, 70}},
    {"misspiece2", {130, 140, 50, 80}},
    {"strikerup", {0, 200, 230, 270}},
    {"strikerdown", {230, 200, 250, 270}},
}};

const std::array<FrameDesign, 4> kFrames = {{
    {"moto", 3, {{{Piece::centrepiece, 180, 150}, {Piece::kneaderout, 110, 130},
                  {Piece::strikerup, 310, 20}}}},
    {"kone", 3, {{{Piece::centrepiece, 180, 150}, {Piece::kneaderin, 110, 130},
                  {Piece::strikerup, 310, 20}}}},
    {"pomu", 3, {{{Piece::strikerdown, 210, 20}, {Piece::centrepiece, 180, 150},
                  {Piece::kneaderout, 110, 130}}}},
    {"shippai", 5, {{{Piece::kneaderin, 110, 130}, {Piece::strikerdown, 210, 20},
                     {Piece::centrepiece, 180, 150}, {Piece::misspiece1, 200, 120},
                     {Piece::misspiece2, 145, 130}}}},
}};

// clang-format on

const std::array<PictureFile, 3> kPictureFiles = {{
    {"neko1.jpg", PictureId::Picture2},  // colour sheet
    {"neko2.jpg", PictureId::Picture3},  // mask sheet
    {"back.jpg", PictureId::Picture4},   // background
}};

const PieceDesign& piece(Piece p) { return kPieces[static_cast<int>(p)]; }
const FrameDesign& frame(Frame f) { return kFrames[static_cast<int>(f)]; }

namespace {

// Our own device: Picture1's image as destination, the holders' as sources.
// A clear is held back until the next blit, and a background copy from the
// corner then lets it skip what the copy covers: the result is the same, a
// frame costs one pass less over most of the stage.
class ImageTarget final : public BlitTarget {
 public:
  ImageTarget(Image32& stage, const Image32& background, const Image32& mask, const Image32& colour)
      : stage_(stage), background_(background), mask_(mask), colour_(colour) {}
  ~ImageTarget() override { clear_held(0, 0); }
  ImageTarget(const ImageTarget&) = delete;
  ImageTarget& operator=(const ImageTarget&) = delete;

  void clear(Pixel colour) override {
    held_ = true;
    held_colour_ = colour;
  }
  void blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) override {
    const Image32& src = holder(source);
    if (held_ && rop == Rop::SrcCopy && x == 0 && y == 0 && sx == 0 && sy == 0 && w > 0 && h > 0) {
      clear_held(std::min({w, src.width, stage_.width}), std::min({h, src.height, stage_.height}));
    } else {
      clear_held(0, 0);
    }
    BitBlt(stage_, x, y, w, h, src, sx, sy, rop);
  }

 private:
  // Clears all of the stage but its top-left `w` x `h`, which is about to be
  // copied over.
  void clear_held(int w, int h) {
    if (!held_) return;
    held_ = false;
    if (w <= 0 || h <= 0) {
      Fill(stage_, held_colour_);
      return;
    }
    for (int y = 0; y < h; ++y) {
      std::fill(stage_.row(y) + w, stage_.row(y) + stage_.width, held_colour_);
    }
    Fill(stage_, {0, h, stage_.width, stage_.height - h}, held_colour_);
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
  bool held_ = false;
  Pixel held_colour_ = kWhite;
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
  compose_frame(controls_.picture(PictureId::Picture1), controls_.picture(PictureId::Picture4),
                controls_.picture(PictureId::Picture3), controls_.picture(PictureId::Picture2), f);
  presenter_.present(frame_change(last_, f));
  last_ = f;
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

void load_pictures(Controls& controls, PictureSource& source) {
  for (const PictureFile& pf : kPictureFiles) {
    controls.put_picture(pf.holder, source.load(pf.file));
  }
}

}  // namespace ui
