// The painter's calls as GDI calls on a back buffer the size of the client
// area at 1x, which the window shows on demand enlarged by the scale: show()
// puts the changed parts on screen at once, WM_PAINT copies whatever was
// uncovered.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "platform/win32/gdi_dib.h"
#include "ui/canvas.h"

namespace ui::win32 {

// The labels' face, or the nearest this machine has: the design's own, then
// other Japanese Mincho faces, proportional before fixed-pitch; with none
// installed, the program's own (carried_label_face()).
std::wstring find_label_face();

// The Mincho carried in the program's resources, added for this process
// only; its face name. Throws std::runtime_error when the program has none.
std::wstring carried_label_face();

class GdiCanvas final : public Canvas {
 public:
  // Creates the labels' fonts at every size they use; throws
  // std::runtime_error when it cannot. `window` may be null (nothing is
  // shown, the back buffer still is drawn). An empty `face`: find_label_face().
  GdiCanvas(HWND window, int width, int height, std::wstring face = {});
  ~GdiCanvas() override;

  void stage(const Image32& image, const Rect& src, int x, int y) override;
  void fill(const Rect& r, Pixel colour) override;
  int text_width(int font_px, const std::string& text) override;
  void text(int font_px, Pixel colour, const std::string& text, int x, int y,
            const Rect& clip) override;
  void show(const std::vector<Rect>& changed) override;

  // Each back-buffer pixel is shown as an n x n block (n >= 1).
  void set_scale(int n);
  int scale() const { return scale_; }
  // Where the enlarged back buffer's top left goes in the window (0, 0 but
  // in full screen); the window's pixels around it are black.
  void set_origin(int x, int y) {
    origin_x_ = x;
    origin_y_ = y;
  }
  // WM_PAINT: copies the back buffer under `area` (window pixels) to the DC.
  void paint(HDC dc, const RECT& area) const;
  const std::wstring& face() const { return face_; }
  // The back buffer as it is, alpha 0xFF; for tests.
  Image32 snapshot() const;

 private:
  HFONT font(int font_px) const;
  // `r` of the back buffer, enlarged, to the same place on `dc`.
  void present(HDC dc, const Rect& r) const;

  HWND window_;
  Dib back_;
  std::wstring face_;
  std::map<int, HFONT> fonts_;
  HGDIOBJ old_font_ = nullptr;
  int scale_ = 1;
  int origin_x_ = 0, origin_y_ = 0;
};

}  // namespace ui::win32
