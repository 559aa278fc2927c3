// The stage frames as data: the sprite layout shared by both sheets and the
// four frames built from it.
#pragma once

#include <array>

#include "ui/controls.h"
#include "ui/image.h"

namespace ui {

// The seven sprite pieces, each a rectangle read from the same place on the
// mask sheet and on the colour sheet.
enum class Piece {
  centrepiece,
  kneaderout,
  kneaderin,
  misspiece1,
  misspiece2,
  strikerup,
  strikerdown
};
// The four frames, each drawn by the procedure of its name: moto the base
// frame ("the start": hands out, mallet raised), kone the knead (hands in),
// pomu the pound (mallet down on the dough, hands out), shippai the miss
// (mallet down on the hands).
enum class Frame { moto, kone, pomu, shippai };

struct PieceDesign {
  const char* name;
  Rect sheet;  // the same rectangle on the mask sheet and the colour sheet
};

struct Placement {
  Piece piece;
  int x;  // stage position of the piece's top-left corner
  int y;
};

struct FrameDesign {
  const char* name;
  int count;
  std::array<Placement, 5> pieces;  // drawing order: later over earlier
};

extern const std::array<PieceDesign, 7> kPieces;  // by Piece
extern const std::array<FrameDesign, 4> kFrames;  // by Frame

// The block copied from the background; larger than the stage on purpose,
// the stage's edges clip it.
constexpr int kBackgroundBlockWidth = 1500;
constexpr int kBackgroundBlockHeight = 1000;

const PieceDesign& piece(Piece p);
const FrameDesign& frame(Frame f);

}  // namespace ui
