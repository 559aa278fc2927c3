/*
 * Draws the game at 1x onto a memory surface and shows it enlarged through an SDL renderer. The
 * stage, fill and text calls change only that surface; nothing reaches the window until show()
 * enlarges the changed rectangles into a streaming texture and present() copies the texture out.
 * Set-up runs in a fixed order, since making the texture needs the surface's size, the renderer
 * and the pixel format. Later calls share the remembered scale and drawable size, from which they
 * decide between a partial and a full redraw.
 */
#include "platform/sdl/sdl_canvas.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>

#include "platform/sdl/font_lookup.h"
#include "text/messages.h"
#include "ui/controls.h"
#include "ui/raster.h"

namespace ui::sdl {
namespace {

SDL_Rect sdl_rect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

// No round is played in a window nobody can see: what cannot be drawn stops
// the start, with the driver named, since that is what the player can change.
void cannot_draw() {
  const char* driver = SDL_GetCurrentVideoDriver();
  throw std::runtime_error(msg::tr("cannot draw the window with the video driver {driver}",
                                   {{"driver", driver ? driver : "?"}}) +
                           msg::library_detail(SDL_GetError()));
}

SdlCanvas::SdlCanvas(SDL_Window* window) {
  const int w = kForm1Design.client_width, h = kForm1Design.client_height;
  frame_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!frame_) cannot_draw();
  SDL_SetSurfaceBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
  renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!renderer_) cannot_draw();
  // The same bytes as a Pixel, the top one unused.
  if (SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888)
    texture_format_ = SDL_PIXELFORMAT_RGB888;
  // Comes after the frame, the renderer and the format are set, because it reads all three and
  // fills the texture from the frame at once.
  if (!make_texture(scale())) cannot_draw();
  SDL_RendererInfo info;
  // If the renderer cannot be queried this stays false, and every frame is copied whole.
  keeps_picture_ =
      SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  const FontFace face = find_label_font();
  for (int px : kFontSizes) {
    Font font(TTF_OpenFontIndex(face.file.c_str(), px, face.index));
    if (!font) {
      throw std::runtime_error(msg::tr("{path}: cannot open the font", {{"path", face.file}}) +
                               msg::library_detail(TTF_GetError()));
    }
    TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    fonts_[px] = std::move(font);
  }
}

// The surface wraps the image's own pixels without a copy, so later changes to them show at the
// next call. It is remade only when their address changes: an image must keep its size while its
// pixels stay in place, and must outlive its use here. The const_cast serves SDL's signature; the
// surface is only a blit source.
void SdlCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  if (!stage_ || stage_pixels_ != image.pixels.data()) {
    stage_.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(image.pixels.data()),
                                                    image.width, image.height, 32, image.width * 4,
                                                    SDL_PIXELFORMAT_ARGB8888));
    if (!stage_) return;
    SDL_SetSurfaceBlendMode(stage_.get(), SDL_BLENDMODE_NONE);
    stage_pixels_ = image.pixels.data();
  }
  SDL_SetClipRect(frame_.get(), nullptr);
  SDL_Rect from = sdl_rect(src);
  SDL_Rect to = {x, y, src.w, src.h};
  SDL_BlitSurface(stage_.get(), &from, frame_.get(), &to);
}

void SdlCanvas::fill(const Rect& r, Pixel colour) {
  SDL_SetClipRect(frame_.get(), nullptr);
  const SDL_Rect to = sdl_rect(r);
  SDL_FillRect(frame_.get(), &to,
               SDL_MapRGB(frame_->format, red(colour), green(colour), blue(colour)));
}

// The cache owns the surface, so callers must not free it. A failed rendering gives null, which
// callers check for. A size not opened by the constructor makes at() throw.
SDL_Surface* SdlCanvas::rendered(int font_px, Pixel colour, const std::string& text) {
  auto key = std::make_tuple(font_px, colour, text);
  if (Surface* cached = texts_.find(key)) return cached->get();
  const SDL_Color c = {static_cast<Uint8>(red(colour)), static_cast<Uint8>(green(colour)),
                       static_cast<Uint8>(blue(colour)), 255};
  Surface s(TTF_RenderUTF8_Blended(fonts_.at(font_px).get(), text.c_str(), c));
  return texts_.put(std::move(key), std::move(s)).get();
}

// Measures by rendering in black: drawing the same text in black can then reuse the cached
// surface, while another colour gets its own entry. A failed rendering measures 0.
int SdlCanvas::text_width(int font_px, const std::string& text) {
  // The rendered width, bold outline included, so centring uses what shows.
  SDL_Surface* s = rendered(font_px, kBlack, text);
  return s ? s->w : 0;
}

void SdlCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  SDL_Surface* s = rendered(font_px, colour, text);
  if (!s) return;
  const SDL_Rect c = sdl_rect(clip);
  SDL_SetClipRect(frame_.get(), &c);
  SDL_Rect at = {x, y, s->w, s->h};
  SDL_BlitSurface(s, nullptr, frame_.get(), &at);
  SDL_SetClipRect(frame_.get(), nullptr);
}

bool SdlCanvas::make_texture(int n) {
  // Records the scale asked for, before any fallback to 1. Otherwise show() would see a mismatch
  // and try to make the texture again at every frame.
  made_for_ = n;
  const int w = frame_->w, h = frame_->h;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
      ((info.max_texture_width > 0 && w * n > info.max_texture_width) ||
       (info.max_texture_height > 0 && h * n > info.max_texture_height)))
    n = 1;
  // A frame 600 wide at scale 4 needs 2400 pixels; under a limit of 2048, n is already 1 here.
  // Otherwise 1x is tried only if creation at n fails.
  for (int t : {n, 1}) {
    Texture texture(SDL_CreateTexture(renderer_.get(), texture_format_, SDL_TEXTUREACCESS_STREAMING,
                                      w * t, h * t));
    if (!texture) continue;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    texture_ = std::move(texture);
    texture_scale_ = t;
    // A new streaming texture has undefined contents, so the whole frame goes in before anything
    // is copied from it.
    enlarge({0, 0, w, h});
    whole_ = true;
    return true;
  }
  return false;
}

// The locked memory begins at the rectangle's own corner, hence a target starting at 0, 0, while
// the source pointer is moved to r within the frame. With n = 3, {10, 20, 30, 5} locks {30, 60,
// 90, 15}. Pitches are in bytes, and dividing by 4 gives pixels.
void SdlCanvas::enlarge(const Rect& r) {
  const int n = texture_scale_;
  const SDL_Rect to = {r.x * n, r.y * n, r.w * n, r.h * n};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), &to, &pixels, &pitch) != 0) return;
  const int from_pitch = frame_->pitch / 4;
  const auto* from = static_cast<const Pixel*>(frame_->pixels) + r.y * from_pitch + r.x;
  Enlarge(from, from_pitch, static_cast<Pixel*>(pixels), pitch / 4, {0, 0, r.w, r.h}, n);
  SDL_UnlockTexture(texture_.get());
}

void SdlCanvas::show(const std::vector<Rect>& changed) {
  // A new scale (full screen, another screen) makes the texture anew from
  // the whole frame; where it cannot be made, the old one is enlarged by the
  // renderer.
  const int n = scale();
  if (n != made_for_) make_texture(n);
  const Rect client = {0, 0, frame_->w, frame_->h};
  parts_.clear();
  for (const Rect& changed_part : changed) {
    const Rect r = intersect(changed_part, client);
    if (r.empty()) continue;
    enlarge(r);
    parts_.push_back(r);
  }
  present();
}

int SdlCanvas::scale() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) return 1;
  return fitting_scale(w, h);
}

// A 600 x 400 frame in 1920 x 1080 gives min(3, 2) = 2. A window smaller than the frame still gets
// 1, and present() then centres with negative offsets, cutting off the edges.
int SdlCanvas::fitting_scale(int w, int h) const {
  return std::max(1, std::min(w / frame_->w, h / frame_->h));
}

void SdlCanvas::present() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  const int n = fitting_scale(w, h), t = texture_scale_;
  const SDL_Rect to = {(w - frame_->w * n) / 2, (h - frame_->h * n) / 2, frame_->w * n,
                       frame_->h * n};
  // The software renderer draws into the window's own memory, which keeps
  // its picture from one frame to the next: only the changed parts go
  // there. Other renderers keep no back buffer: all of it, every time, the
  // space around the game black where there is any.
  if (!keeps_picture_ || whole_ || w != shown_w_ || h != shown_h_) {
    if (to.w != w || to.h != h) {
      SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
      SDL_RenderClear(renderer_.get());
    }
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &to);
  } else {
    for (const Rect& r : parts_) {
      // The source is in texture pixels and the target in device pixels; t and n differ when the
      // texture had to be made at 1x.
      const SDL_Rect from = {r.x * t, r.y * t, r.w * t, r.h * t};
      const SDL_Rect into = {to.x + r.x * n, to.y + r.y * n, r.w * n, r.h * n};
      SDL_RenderCopy(renderer_.get(), texture_.get(), &from, &into);
    }
  }
  whole_ = false;
  shown_w_ = w;
  shown_h_ = h;
  SDL_RenderPresent(renderer_.get());
}

}  // namespace ui::sdl
