/*
 * Draws each frame with GDI into a bitmap standing for Picture1, then copies the changed part to
 * the controls' image and has it presented. draw() first brings the source bitmaps up to date,
 * then hands a GdiTarget to the shared frame walk, which calls back into clear() and blit(). The
 * last frame drawn is remembered to work out what changed.
 */
#include "ui/win32/gdi_stage.h"

#include <algorithm>
#include <stdexcept>

#include "ui/raster.h"

namespace ui::win32 {
namespace {

DWORD gdi_rop(Rop rop) {
  switch (rop) {
    case Rop::SrcCopy: return SRCCOPY;
    case Rop::SrcPaint: return SRCPAINT;
    case Rop::SrcAnd: return SRCAND;
  }
  return SRCCOPY;
}

}  // namespace

void GdiTarget::clear(Pixel colour) {
  const RECT all = {0, 0, stage_.width(), stage_.height()};
  // RGB() puts red in the low byte, the reverse of Pixel, so the channels are taken apart first.
  HBRUSH brush = ::CreateSolidBrush(RGB(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF));
  ::FillRect(stage_.dc(), &all, brush);
  ::DeleteObject(brush);
}

void GdiTarget::blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) {
  // Picture1 as a source is the stage itself, so a block can be copied within it.
  const Dib* src = source == PictureId::Picture1 ? &stage_ : holders_[index(source)];
  if (!src) return;
  // Clipped as our own BitBlt clips, before GDI sees the block.
  if (!ClipBlock(x, y, w, h, stage_.width(), stage_.height(), sx, sy, src->width(), src->height()))
    return;
  ::BitBlt(stage_.dc(), x, y, w, h, src->dc(), sx, sy, gdi_rop(rop));
}

GdiStage::GdiStage(Controls& controls, Presenter& presenter, std::FILE* tick_log,
                   std::uint64_t (*now_ms)())
    : controls_(controls), presenter_(presenter), tick_log_(tick_log), now_ms_(now_ms) {
  const Image32& picture1 = controls_.picture(PictureId::Picture1);
  stage_ = std::make_unique<Dib>(picture1.width, picture1.height);
  stage_->load(picture1);
}

bool GdiStage::sync_holders() {
  bool changed = false;
  for (PictureId id : {PictureId::Picture2, PictureId::Picture3, PictureId::Picture4}) {
    const Image32& image = controls_.picture(id);
    const int i = index(id);
    const void* pixels = image.empty() ? nullptr : image.pixels.data();
    // A picture counts as unchanged when its pixel buffer's address and its size are the same; the
    // contents are not compared.
    if (pixels == holder_pixels_[i] && (!holders_[i] || (holders_[i]->width() == image.width &&
                                                         holders_[i]->height() == image.height))) {
      continue;
    }
    holders_[i].reset();
    if (pixels) {
      holders_[i] = std::make_unique<Dib>(image.width, image.height);
      holders_[i]->load(image);
    }
    holder_pixels_[i] = pixels;
    changed = true;
  }
  return changed;
}

void GdiStage::draw(Frame f) {
  // With new sources the last frame says nothing about what is on the stage, so it is forgotten
  // before frame_change() is asked.
  if (sync_holders()) last_.reset();
  std::array<const Dib*, kPictureCount> holders{};
  for (int i = 0; i < kPictureCount; ++i) holders[i] = holders_[i].get();
  GdiTarget target(*stage_, holders);
  compose_frame(target, f);
  Image32& picture1 = controls_.picture(PictureId::Picture1);
  // Checked before store(), which limits its writes by the stage's size and not by the picture's.
  if (picture1.width != stage_->width() || picture1.height != stage_->height()) {
    throw std::logic_error("Picture1 changed its size");
  }
  const Rect changed = frame_change(last_, f);
  last_ = f;
  stage_->store(picture1, changed);  // flushes GDI first
  if (tick_log_) {
    std::fprintf(tick_log_, "%llu frame %s\n",
                 static_cast<unsigned long long>(now_ms_ ? now_ms_() : 0), frame(f).name);
    // Flushed per line, so the log is complete up to the last frame even if the program is
    // stopped.
    std::fflush(tick_log_);
  }
  presenter_.present(changed);
}

}  // namespace ui::win32
