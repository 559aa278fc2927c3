#include "platform/sdl/sdl_canvas.h"

#include <SDL_ttf.h>

#include <stdexcept>

#include "platform/sdl/font_lookup.h"
#include "text/messages.h"
#include "ui/controls.h"
#include "ui/raster.h"

namespace ui::sdl {
namespace {

SDL_Rect sdl_rect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

SdlCanvas::SdlCanvas(SDL_Window* window, int scale) : window_(window), scale_(scale) {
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

SDL_Surface* SdlCanvas::target() {
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (scale_ == 1 || !screen) return screen;
  if (!frame_ || frame_->format->format != screen->format->format) {
    frame_.reset(SDL_CreateRGBSurfaceWithFormat(
        0, kForm1Design.client_width, kForm1Design.client_height, 32, screen->format->format));
    if (frame_) SDL_SetSurfaceBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
  }
  return frame_.get();
}

void SdlCanvas::stage(const Image32& image, const Rect& src, int x, int y) {
  SDL_Surface* screen = target();
  if (!screen) return;
  if (!stage_ || stage_pixels_ != image.pixels.data()) {
    stage_.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(image.pixels.data()),
                                                    image.width, image.height, 32, image.width * 4,
                                                    SDL_PIXELFORMAT_ARGB8888));
    if (!stage_) return;
    SDL_SetSurfaceBlendMode(stage_.get(), SDL_BLENDMODE_NONE);
    stage_pixels_ = image.pixels.data();
  }
  SDL_SetClipRect(screen, nullptr);
  SDL_Rect from = sdl_rect(src);
  SDL_Rect to = {x, y, src.w, src.h};
  SDL_BlitSurface(stage_.get(), &from, screen, &to);
}

void SdlCanvas::fill(const Rect& r, Pixel colour) {
  SDL_Surface* screen = target();
  if (!screen) return;
  SDL_SetClipRect(screen, nullptr);
  const SDL_Rect to = sdl_rect(r);
  SDL_FillRect(screen, &to, SDL_MapRGB(screen->format, red(colour), green(colour), blue(colour)));
}

SDL_Surface* SdlCanvas::rendered(int font_px, Pixel colour, const std::string& text) {
  auto key = std::make_tuple(font_px, colour, text);
  if (Surface* cached = texts_.find(key)) return cached->get();
  const SDL_Color c = {static_cast<Uint8>(red(colour)), static_cast<Uint8>(green(colour)),
                       static_cast<Uint8>(blue(colour)), 255};
  Surface s(TTF_RenderUTF8_Blended(fonts_.at(font_px).get(), text.c_str(), c));
  return texts_.put(std::move(key), std::move(s)).get();
}

int SdlCanvas::text_width(int font_px, const std::string& text) {
  // The rendered width, bold outline included, so centring uses what shows.
  SDL_Surface* s = rendered(font_px, kBlack, text);
  return s ? s->w : 0;
}

void SdlCanvas::text(int font_px, Pixel colour, const std::string& text, int x, int y,
                     const Rect& clip) {
  SDL_Surface* screen = target();
  SDL_Surface* s = rendered(font_px, colour, text);
  if (!screen || !s) return;
  const SDL_Rect c = sdl_rect(clip);
  SDL_SetClipRect(screen, &c);
  SDL_Rect at = {x, y, s->w, s->h};
  SDL_BlitSurface(s, nullptr, screen, &at);
  SDL_SetClipRect(screen, nullptr);
}

void SdlCanvas::show(const std::vector<Rect>& changed) {
  std::vector<SDL_Rect> rects;
  rects.reserve(changed.size());
  if (scale_ == 1) {
    for (const Rect& r : changed) rects.push_back(sdl_rect(r));
  } else {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    SDL_Surface* frame = target();
    if (!screen || !frame) return;
    const Rect client = {0, 0, frame->w, frame->h};
    const bool plain = screen->format->BytesPerPixel == 4 && SDL_MUSTLOCK(screen) == 0 &&
                       SDL_MUSTLOCK(frame) == 0 && screen->w >= frame->w * scale_ &&
                       screen->h >= frame->h * scale_;
    for (const Rect& changed_part : changed) {
      const Rect r = intersect(changed_part, client);
      if (r.empty()) continue;
      const SDL_Rect to = {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
      if (plain) {
        Enlarge(static_cast<const Pixel*>(frame->pixels), frame->pitch / 4,
                static_cast<Pixel*>(screen->pixels), screen->pitch / 4, r, scale_);
      } else {
        SDL_Rect from = sdl_rect(r), into = to;
        SDL_BlitScaled(frame, &from, screen, &into);  // nearest neighbour
      }
      rects.push_back(to);
    }
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

}  // namespace ui::sdl
