#include "ui/frames.h"


namespace ui {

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

const std::array<PictureFile, 3> kPictureFiles = {{
    {"neko1.jpg", PictureId::Picture2},  // colour sheet
    {"neko2.jpg", PictureId::Picture3},  // mask sheet
    {"back.jpg", PictureId::Picture4},   // background
}};

const PieceDesign& piece(Piece p) { return kPieces[static_cast<int>(p)]; }
const FrameDesign& frame(Frame f) { return kFrames[static_cast<int>(f)]; }

namespace {

// Our own device: Picture1's image as destination, the holders' as sources.
class ImageTarget final : public BlitTarget {
 public:
  ImageTarget(Image32& stage, const Image32& background, const Image32& mask,
              const Image32& colour)
      : stage_(stage), background_(background), mask_(mask), colour_(colour) {}
  void clear(Pixel colour) override { Fill(stage_, colour); }
  void blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) override {
    BitBlt(stage_, x, y, w, h, holder(source), sx, sy, rop);
  }

 private:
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
  presenter_.present();
}

void load_pictures(Controls& controls, PictureSource& source) {
  for (const PictureFile& pf : kPictureFiles) {
    controls.put_picture(pf.holder, source.load(pf.file));
  }
}

}  // namespace ui
