/*
 * Holds the sprite layout and the four frames as constant tables, read through accessors that use
 * the enum value as an unchecked index, so the rows must keep the order of Piece and Frame.
 */
#include "ui/frames.h"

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

// With a count of 3 the last two slots are zeroed, which reads as centrepiece at (0, 0), so
// drawing must stop at `count`.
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

const PieceDesign& piece(Piece p) { return kPieces[static_cast<int>(p)]; }
const FrameDesign& frame(Frame f) { return kFrames[static_cast<int>(f)]; }

}  // namespace ui
