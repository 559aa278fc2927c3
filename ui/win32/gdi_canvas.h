// The painter's calls as GDI calls on a back buffer the size of the client
// area, which the window shows on demand: show() puts the changed parts on
// screen at once, WM_PAINT copies whatever was uncovered.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/canvas.h"
#include "ui/win32/gdi_dib.h"

namespace ui::win32 {

// The labels' face, or the nearest this machine has: the design's own, then
// other proportional Japanese Mincho faces, then any Japanese face. Throws
// std::runtime_error when the machine has no Japanese font at all.
std::wstring find_label_face();

class GdiCanvas final : public Canvas {
 public:
  // Creates the labels' fonts at every size they use; throws
  // std::runtime_error when it cannot. `window` may be null (nothing is
  // shown, the back buffer still is drawn).
  GdiCanvas(HWND window, int width, int height);
  ~GdiCanvas() override;

  void stage(const Image32& image, const Rect& src, int x, int y) override;
  void fill(const Rect& r, Pixel colour) override;
  int text_width(int font_px, const std::string& text) override;
  void text(int font_px, Pixel colour, const std::string& text, int x, int y,
            const Rect& clip) override;
  void show(const std::vector<Rect>& changed) override;

  // WM_PAINT: copies `area` of the back buffer to the window's DC.
  void paint(HDC dc, const RECT& area) const;
  const std::wstring& face() const { return face_; }
  // The back buffer as it is, alpha 0xFF; for tests.
  Image32 snapshot() const;

 private:
  HFONT font(int font_px) const;

  HWND window_;
  Dib back_;
  std::wstring face_;
  std::map<int, HFONT> fonts_;
  HGDIOBJ old_font_ = nullptr;
};

}  // namespace ui::win32
