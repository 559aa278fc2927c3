/*
 * Draws the game's picture into an off-screen 32-bit bitmap at 1x and copies parts of it to a
 * window, enlarged by a whole number. stage() and fill() write pixels straight to memory while
 * text() goes through GDI, so the direct writers flush GDI's batched calls first to keep the
 * drawing in order. Nothing reaches the window until show() or paint() hands back-buffer
 * rectangles to present(), the one place that copies to the window. Scale and origin matter only
 * there and in paint()'s conversion back from window pixels. The constructor settles the label
 * face, installed or carried, and makes every font up front.
 */
#include "platform/win32/gdi_canvas.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "platform/win32/resource.h"
#include "platform/win32/win32_text.h"
#include "text/messages.h"
#include "ui/controls.h"
#include "ui/raster.h"

namespace ui::win32 {
namespace {

// The design's face first; then its English name and the other Mincho
// faces Windows and many Linux-based systems (and Wine prefixes) have,
// proportional ones before fixed-pitch ones.
const wchar_t* const kLabelFaces[] = {
    L"ＭＳ Ｐ明朝", L"MS PMincho",  L"游明朝",    L"Yu Mincho", L"IPAPMincho", L"IPA P明朝",
    L"IPAex明朝",   L"IPAexMincho", L"ＭＳ 明朝", L"MS Mincho", L"IPAMincho",  L"IPA明朝",
};

// The Mincho the program carries, for a Windows without one.
constexpr wchar_t kCarriedFace[] = L"Quarnel Labels Mincho";

struct Face {
  std::wstring name;
  bool proportional;
};

int CALLBACK collect_face(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM out) {
  // '@' faces are the same fonts set for vertical writing.
  if (font->lfFaceName[0] != L'@') {
    // The low two bits hold the pitch and the rest the font family, so the family is masked off:
    // 0x12 (FF_ROMAN with VARIABLE_PITCH) gives 2, not FIXED_PITCH, and counts as proportional.
    reinterpret_cast<std::vector<Face>*>(out)->push_back(
        {font->lfFaceName, (font->lfPitchAndFamily & 3) != FIXED_PITCH});
  }
  // Nonzero keeps the enumeration going; 0 would end it at this face.
  return 1;
}

std::vector<Face> japanese_faces(HDC dc, const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = SHIFTJIS_CHARSET;
  // Copies at most 31 characters into the zeroed 32-character field, so the name stays terminated.
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  std::vector<Face> found;
  ::EnumFontFamiliesExW(dc, &query, collect_face, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

bool is_mincho(const Face& face) {
  return face.name.find(L"明朝") != std::wstring::npos ||
         face.name.find(L"Mincho") != std::wstring::npos;
}

// An empty result means no Mincho was found, which find_label_face() takes as the sign to use the
// carried one.
std::wstring installed_mincho() {
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) throw std::runtime_error(msg::tr("cannot list the fonts: no device context"));
  std::wstring face;
  for (const wchar_t* candidate : kLabelFaces) {
    if (!japanese_faces(dc, candidate).empty()) {
      face = candidate;
      break;
    }
  }
  if (face.empty()) {
    std::vector<Face> all = japanese_faces(dc, L"");
    // The stable partition keeps the system's order within each group, so the search below takes
    // the first proportional Mincho and a fixed-pitch one only when there is no other.
    std::stable_partition(all.begin(), all.end(), [](const Face& f) { return f.proportional; });
    const auto mincho = std::find_if(all.begin(), all.end(), is_mincho);
    if (mincho != all.end()) face = mincho->name;
  }
  ::DeleteDC(dc);
  return face;
}

}  // namespace

std::wstring carried_label_face() {
  // Added once, for this process only, and kept until it ends.
  static const bool added = [] {
    HMODULE program = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(QUARNEL_LABEL_FONT),
                                  MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? ::LoadResource(program, found) : nullptr;
    void* data = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = found ? ::SizeofResource(program, found) : 0;
    DWORD fonts = 0;
    // The static keeps a failure as well as a success: once this is false, each later call throws
    // without trying again.
    return data && size && ::AddFontMemResourceEx(data, size, nullptr, &fonts) && fonts > 0;
  }();
  if (!added) {
    throw std::runtime_error(
        msg::tr("no Mincho font: the program's own label font is missing from quarnel.exe; "
                "install \"Japanese Supplemental Fonts\" (Windows Settings > System > Optional "
                "features)"));
  }
  return kCarriedFace;
}

std::wstring find_label_face() {
  std::wstring face = installed_mincho();
  return face.empty() ? carried_label_face() : face;
}

GdiCanvas::GdiCanvas(HWND window, int width, int height, std::wstring face)
    : window_(window), back_(width, height), face_(face.empty() ? find_label_face() : face) {
  for (int px : kFontSizes) {
    // A negative height asks for the character height in pixels, without the internal leading a
    // positive one would include.
    HFONT f = ::CreateFontW(-px, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_ROMAN, face_.c_str());
    if (!f) {
      // The destructor does not run when the constructor throws, so the fonts made so far are
      // deleted here; back_ cleans up after itself.
      for (auto& [size, made] : fonts_) ::DeleteObject(made);
      throw std::runtime_error(msg::tr("{font}: cannot create the font at {size} px",
                                       {{"font", utf8(face_)}, {"size", std::to_string(px)}}));
    }
    fonts_[px] = f;
  }
  ::SetBkMode(back_.dc(), TRANSPARENT);
  ::SetTextAlign(back_.dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // The device context's first font is kept for the destructor to put back. This and the fallback
  // in font() need kFontSizes to hold at least one size.
  old_font_ = ::SelectObject(back_.dc(), fonts_.begin()->second);
  fill({0, 0, width, height}, kForm1Design.background);
}

GdiCanvas::~GdiCanvas() {
  ::SelectObject(back_.dc(), old_font_);
  // Deleted only after the old font is selected again, as GDI objects must not be deleted while a
  // device context uses them. back_ still exists here, since members go after this body.
  for (auto& [size, f] : fonts_) ::DeleteObject(f);
}

// A size that was not made falls back to the smallest font, the first in the ordered map.
HFONT GdiCanvas::font(int font_px) const {
  const auto it = fonts_.find(font_px);
  return it == fonts_.end() ? fonts_.begin()->second : it->second;
}

void GdiCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  // A plain copy of rows: the stage's pixels are already in the back
  // buffer's layout.
  int sx = src.x, sy = src.y, w = src.w, h = src.h;
  // Clipping adjusts these local copies of position, size and source offset together, so the row
  // loop needs no bounds checks.
  if (!ClipBlock(x, y, w, h, back_.width(), back_.height(), sx, sy, image.width, image.height))
    return;
  ::GdiFlush();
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

// The width is in back-buffer pixels, before any enlargement; 0 when GDI cannot measure.
int GdiCanvas::text_width(int font_px, const std::string& text) {
  const std::wstring w = widen(text);
  ::SelectObject(back_.dc(), font(font_px));
  SIZE size{};
  if (!::GetTextExtentPoint32W(back_.dc(), w.c_str(), static_cast<int>(w.size()), &size)) return 0;
  return size.cx;
}

void GdiCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  const std::wstring w = widen(text);
  const RECT c = {clip.x, clip.y, clip.right(), clip.bottom()};
  HDC dc = back_.dc();
  ::SelectObject(dc, font(font_px));
  ::SetTextColor(dc, RGB(red(colour), green(colour), blue(colour)));
  ::ExtTextOutW(dc, x, y, ETO_CLIPPED, &c, w.c_str(), static_cast<UINT>(w.size()), nullptr);
}

// At least 1, because paint() divides by the scale.
void GdiCanvas::set_scale(int n) { scale_ = std::max(n, 1); }

// `r` is in back-buffer pixels. At scale 3 with origin (100, 0), {10, 20, 5, 4} lands at (130,
// 60), 15 x 12 window pixels in size.
void GdiCanvas::present(HDC dc, const Rect& r) const {
  const int n = scale_;
  if (n == 1) {
    ::BitBlt(dc, origin_x_ + r.x, origin_y_ + r.y, r.w, r.h, back_.dc(), r.x, r.y, SRCCOPY);
    return;
  }
  // Whole-number enlargement: each pixel an n x n block, nothing blended.
  ::StretchBlt(dc, origin_x_ + r.x * n, origin_y_ + r.y * n, r.w * n, r.h * n, back_.dc(), r.x, r.y,
               r.w, r.h, SRCCOPY);
}

void GdiCanvas::show(const std::vector<Rect>& changed) {
  if (!window_) return;
  HDC dc = ::GetDC(window_);
  if (!dc) return;
  ::SetStretchBltMode(dc, COLORONCOLOR);
  for (const Rect& r : changed) present(dc, r);
  ::ReleaseDC(window_, dc);
  ::GdiFlush();
}

void GdiCanvas::paint(HDC dc, const RECT& area) const {
  const int n = scale_;
  const RECT game = {origin_x_, origin_y_, origin_x_ + back_.width() * n,
                     origin_y_ + back_.height() * n};
  // Around the game (full screen): black.
  if (area.left < game.left || area.top < game.top || area.right > game.right ||
      area.bottom > game.bottom) {
    // The exclusion must be undone before the copy below, or the game's own area would stay
    // clipped out.
    const int saved = ::SaveDC(dc);
    ::ExcludeClipRect(dc, game.left, game.top, game.right, game.bottom);
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::RestoreDC(dc, saved);
  }
  // The back buffer's pixels under `area`, whole blocks.
  const int left = std::max(area.left - origin_x_, 0L), top = std::max(area.top - origin_y_, 0L);
  const int right = area.right - origin_x_, bottom = area.bottom - origin_y_;
  if (right <= 0 || bottom <= 0) return;
  const int x0 = left / n, y0 = top / n;
  // Rounded up, while the start is rounded down, so partly uncovered blocks are copied whole: at
  // scale 3 and origin 0, window pixels 4 to 7 (right = 8) give x0 = 1 and x1 = 3.
  const int x1 = (right + n - 1) / n, y1 = (bottom + n - 1) / n;
  const Rect r = intersect({x0, y0, x1 - x0, y1 - y0}, {0, 0, back_.width(), back_.height()});
  if (r.empty()) return;
  ::SetStretchBltMode(dc, COLORONCOLOR);
  present(dc, r);
}

Image32 GdiCanvas::snapshot() const {
  Image32 image(back_.width(), back_.height());
  back_.store(image);
  return image;
}

}  // namespace ui::win32
