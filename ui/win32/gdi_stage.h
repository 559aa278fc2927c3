// The stage drawn by GDI: Picture1's persistent image is a DIB section, the
// three holders are DIB sections of the decoded pictures, and a frame is the
// shared frame walk (ui::compose_frame) run as BitBlt calls with SRCCOPY,
// SRCPAINT and SRCAND between their device contexts.
#pragma once

#include <windows.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "ui/controls.h"
#include "ui/frames.h"
#include "ui/win32/gdi_dib.h"

namespace ui::win32 {

// Picture1's device context as the destination, the holders' as sources.
// Each block is clipped to both pictures before GDI sees it, as our own
// BitBlt does, so nothing rests on how a driver treats a source rectangle
// that leaves its bitmap. A missing holder (nullptr) draws nothing.
class GdiTarget final : public BlitTarget {
 public:
  GdiTarget(Dib& stage, std::array<const Dib*, kPictureCount> holders)
      : stage_(stage), holders_(holders) {}
  void clear(Pixel colour) override;
  void blit(int x, int y, int w, int h, PictureId source, int sx, int sy, Rop rop) override;

 private:
  Dib& stage_;
  std::array<const Dib*, kPictureCount> holders_;  // by PictureId; Picture1 is the stage
};

class GdiStage final : public FrameDrawer {
 public:
  // `tick_log`, if given, gets one line per frame drawn: the time and the
  // frame's name, for measuring the pace.
  GdiStage(Controls& controls, Presenter& presenter, std::FILE* tick_log = nullptr,
           std::uint64_t (*now_ms)() = nullptr);
  // Composes the frame with GDI, copies the part of Picture1 that can have
  // changed (ui::frame_change) into the controls' image, which the painter
  // and the canvas read, and presents that part.
  void draw(Frame f) override;

 private:
  // Makes the holders' DIB sections from the controls' pictures the first
  // time and whenever a picture was put in anew; false when none changed.
  bool sync_holders();

  Controls& controls_;
  Presenter& presenter_;
  std::FILE* tick_log_;
  std::uint64_t (*now_ms_)();
  std::unique_ptr<Dib> stage_;
  std::array<std::unique_ptr<Dib>, kPictureCount> holders_;
  std::array<const void*, kPictureCount> holder_pixels_{};
  std::optional<Frame> last_;  // nothing yet, or new pictures: all may differ
};

}  // namespace ui::win32
