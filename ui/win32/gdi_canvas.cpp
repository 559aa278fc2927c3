/*
 * Draws into a back buffer in memory and copies parts of it to the window. The stage and fills are
 * written straight into the buffer's rows, while text goes through GDI on the same bitmap, so
 * direct writes are preceded by a flush. The constructor finds a face, makes its fonts and sets
 * the text modes that later text calls rely on.
 */
#include "ui/win32/gdi_canvas.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "ui/controls.h"
#include "ui/raster.h"
#include "ui/win32/win32_text.h"

namespace ui::win32 {
namespace {

// The design's face first; then its English name, the IPA fonts many
// Linux-based systems (and Wine prefixes) have, and Windows' own other
// Mincho faces, proportional ones before fixed-pitch ones.
const wchar_t* const kLabelFaces[] = {
    L"ＭＳ Ｐ明朝", L"MS PMincho", L"IPAPMincho", L"IPA P明朝", L"IPAex明朝", L"IPAexMincho",
    L"游明朝",      L"Yu Mincho",  L"ＭＳ 明朝",  L"MS Mincho", L"IPAMincho", L"IPA明朝",
};

// `out` is the vector japanese_faces passed in; returning nonzero keeps the enumeration going.
int CALLBACK collect_face(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM out) {
  // '@' faces are the same fonts set for vertical writing.
  if (font->lfFaceName[0] != L'@') {
    reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(font->lfFaceName);
  }
  return 1;
}

// An empty `face` lists every face with the Shift-JIS character set. The zeroed query and the
// limit of LF_FACESIZE - 1 keep the name terminated.
std::vector<std::wstring> japanese_faces(HDC dc, const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = SHIFTJIS_CHARSET;
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  std::vector<std::wstring> found;
  ::EnumFontFamiliesExW(dc, &query, collect_face, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

bool is_mincho(const std::wstring& face) {
  return face.find(L"明朝") != std::wstring::npos || face.find(L"Mincho") != std::wstring::npos;
}

}  // namespace

std::wstring find_label_face() {
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) throw std::runtime_error("cannot list the fonts: no device context");
  std::wstring face;
  // The first face found wins, so the table's order is the order of preference.
  for (const wchar_t* candidate : kLabelFaces) {
    if (!japanese_faces(dc, candidate).empty()) {
      face = candidate;
      break;
    }
  }
  // None of the known names is here: take the first face that is Mincho by name, else the first of
  // any kind.
  if (face.empty()) {
    const std::vector<std::wstring> all = japanese_faces(dc, L"");
    const auto mincho = std::find_if(all.begin(), all.end(), is_mincho);
    if (mincho != all.end()) {
      face = *mincho;
    } else if (!all.empty()) {
      face = all.front();
    }
  }
  ::DeleteDC(dc);
  // Thrown only after the device context is deleted, as nothing else would free it.
  if (face.empty()) {
    throw std::runtime_error(
        "no Japanese font: the labels need \"ＭＳ Ｐ明朝\" or another Japanese Mincho face "
        "(Windows Settings > Apps > Optional features > Japanese Supplemental Fonts)");
  }
  return face;
}

GdiCanvas::GdiCanvas(HWND window, int width, int height)
    : window_(window), back_(width, height), face_(find_label_face()) {
  for (int px : kFontSizes) {
    // A negative height asks for the character height without internal leading, so -12 means a 12
    // px em.
    HFONT f = ::CreateFontW(-px, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_ROMAN, face_.c_str());
    if (!f) {
      // The destructor does not run when a constructor throws, so the fonts made so far are
      // deleted by hand.
      for (auto& [size, made] : fonts_) ::DeleteObject(made);
      throw std::runtime_error(utf8(face_) + ": cannot create the font at " + std::to_string(px) +
                               " px");
    }
    fonts_[px] = f;
  }
  ::SetBkMode(back_.dc(), TRANSPARENT);
  ::SetTextAlign(back_.dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // The context's original font is kept for the destructor, which must put it back before deleting
  // ours: a font still selected should not be deleted.
  old_font_ = ::SelectObject(back_.dc(), fonts_.begin()->second);
  fill({0, 0, width, height}, kForm1Design.background);
}

GdiCanvas::~GdiCanvas() {
  ::SelectObject(back_.dc(), old_font_);
  for (auto& [size, f] : fonts_) ::DeleteObject(f);
}

HFONT GdiCanvas::font(int font_px) const {
  const auto it = fonts_.find(font_px);
  // A size that was not created gets the smallest font, since the map is ordered by size.
  return it == fonts_.end() ? fonts_.begin()->second : it->second;
}

void GdiCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  // A plain copy of rows: the stage's pixels are already in the back
  // buffer's layout.
  int sx = src.x, sy = src.y, w = src.w, h = src.h;
  // The row copies below check no bounds, so they rely on this clipping to both images.
  if (!ClipBlock(x, y, w, h, back_.width(), back_.height(), sx, sy, image.width, image.height))
    return;
  ::GdiFlush();
  // GDI may batch its calls; the flush above finishes earlier ones, so they cannot land on top of
  // these rows.
  for (int row = 0; row < h; ++row) {
    std::copy_n(image.row(sy + row) + sx, w, back_.row(y + row) + x);
  }
}

void GdiCanvas::fill(const Rect& r, Pixel colour) {
  const Rect in = intersect(r, {0, 0, back_.width(), back_.height()});
  if (in.empty()) return;
  ::GdiFlush();
  for (int y = in.y; y < in.bottom(); ++y) std::fill_n(back_.row(y) + in.x, in.w, colour);
}

int GdiCanvas::text_width(int font_px, const std::string& text) {
  const std::wstring w = widen(text);
  ::SelectObject(back_.dc(), font(font_px));
  SIZE size{};
  // A failed measurement counts as no width.
  if (!::GetTextExtentPoint32W(back_.dc(), w.c_str(), static_cast<int>(w.size()), &size)) return 0;
  return size.cx;
}

void GdiCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  const std::wstring w = widen(text);
  // RECT holds edges, not sizes: a clip at 10, 20 that is 30 wide and 40 high becomes 10, 20, 40,
  // 60.
  const RECT c = {clip.x, clip.y, clip.right(), clip.bottom()};
  HDC dc = back_.dc();
  ::SelectObject(dc, font(font_px));
  ::SetTextColor(dc, RGB(red(colour), green(colour), blue(colour)));
  ::ExtTextOutW(dc, x, y, ETO_CLIPPED, &c, w.c_str(), static_cast<UINT>(w.size()), nullptr);
}

// With no window or no device context nothing is shown, but the buffer keeps the drawing for a
// later paint(). The closing flush sends the copies out now rather than whenever GDI empties its
// batch.
void GdiCanvas::show(const std::vector<Rect>& changed) {
  if (!window_) return;
  HDC dc = ::GetDC(window_);
  if (!dc) return;
  for (const Rect& r : changed) ::BitBlt(dc, r.x, r.y, r.w, r.h, back_.dc(), r.x, r.y, SRCCOPY);
  ::ReleaseDC(window_, dc);
  ::GdiFlush();
}

void GdiCanvas::paint(HDC dc, const RECT& area) const {
  ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, back_.dc(),
           area.left, area.top, SRCCOPY);
}

Image32 GdiCanvas::snapshot() const {
  Image32 image(back_.width(), back_.height());
  back_.store(image);
  return image;
}

}  // namespace ui::win32
