// print_layout: writes the stage size, the sprite pieces, the frames and the
// labels' texts as the game has them, one line each, for the artwork build
// and the web edition's font subset, so each table is stated once, in
// ui/frames.cpp and ui/controls.cpp.
//
//   stage W H
//   piece NAME SHEET_X SHEET_Y W H
//   frame NAME PIECE@X,Y ...      (drawing order)
//   label NAME TEXT               (UTF-8; the bar has none)
#include <cstdio>

#include "ui/controls.h"
#include "ui/frames.h"

int main() {
  const ui::Rect stage = ui::kPictureDesign[ui::index(ui::PictureId::Picture1)].rect;
  std::printf("stage %d %d\n", stage.w, stage.h);
  for (const ui::PieceDesign& p : ui::kPieces) {
    std::printf("piece %s %d %d %d %d\n", p.name, p.sheet.x, p.sheet.y, p.sheet.w, p.sheet.h);
  }
  for (const ui::FrameDesign& f : ui::kFrames) {
    std::printf("frame %s", f.name);
    for (int i = 0; i < f.count; ++i) {
      std::printf(" %s@%d,%d", ui::piece(f.pieces[i].piece).name, f.pieces[i].x, f.pieces[i].y);
    }
    std::printf("\n");
  }
  for (const ui::LabelDesign& l : ui::kLabelDesign) {
    if (*l.text) std::printf("label %s %s\n", l.name, l.text);
  }
  return std::ferror(stdout) ? 1 : 0;
}
