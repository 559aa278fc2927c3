// The stage frames: the sprite layout shared by both sheets, the four frames
// built from it, and the drawing of a frame into the stage image.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/controls.h"
#include "ui/image.h"
#include "ui/raster.h"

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
};

// The picture files, in the order the load step reads them.
struct PictureFile {
  const char* file;
  PictureId holder;
};
extern const std::array<PictureFile, 3> kPictureFiles;

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a picture file; throws PictureError naming the file when it cannot.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual Image32 load(const std::string& file) = 0;
};

// Fills the three hidden holders from the working directory.
void load_pictures(Controls& controls, PictureSource& source);

}  // namespace ui
