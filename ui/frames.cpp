#include "ui/frames.h"

#include "ui/raster.h"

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

void compose_frame(Image32& stage, const Image32& background, const Image32& mask,
                   const Image32& colour, Frame f) {
  Fill(stage, kWhite);
  BitBlt(stage, 0, 0, kBackgroundBlockWidth, kBackgroundBlockHeight, background, 0, 0,
         Rop::SrcCopy);
  const FrameDesign& fd = frame(f);
  for (int i = 0; i < fd.count; ++i) {
    const Placement& p = fd.pieces[i];
    const Rect& r = piece(p.piece).sheet;
    BitBlt(stage, p.x, p.y, r.w, r.h, mask, r.x, r.y, Rop::SrcPaint);
    BitBlt(stage, p.x, p.y, r.w, r.h, colour, r.x, r.y, Rop::SrcAnd);
  }
}

void Stage::draw(Frame f) {
  compose_frame(controls_.picture(PictureId::Picture1),
                controls_.picture(PictureId::Picture4),
                controls_.picture(PictureId::Picture3),
                controls_.picture(PictureId::Picture2), f);
  controls_.present();
}

void load_pictures(Controls& controls, PictureSource& source) {
  for (const PictureFile& pf : kPictureFiles) {
    controls.put_picture(pf.holder, source.load(pf.file));
  }
}

}  // namespace ui
