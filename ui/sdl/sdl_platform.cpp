// The desktop on SDL2: the window, drawing the controls, the event loop with
// its timers, picture decoding and error reports. The only file with a
// window in it.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/icon.h"
#include "ui/platform.h"
#include "ui/sdl/font_lookup.h"
#include "ui/sdl/sdl_sound.h"
#include "ui/timers.h"

namespace ui {
namespace {

constexpr const char* kErrorTitle = "Quarnel: error";

// Reads SDL's last error text, so call it right after the failing call, before another SDL call
// can replace that text.
std::string sdl_error(const char* doing) { return std::string(doing) + ": " + SDL_GetError(); }

// unique_ptr skips the deleter for null, so a failed SDL call can be wrapped first and tested
// afterwards.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct FontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Font = std::unique_ptr<TTF_Font, FontDeleter>;

// Windows-style key codes: the round logic knows Enter as 13 and Space as 32.
std::uint16_t key_code(const SDL_Keysym& k) {
  const SDL_Keycode s = k.sym;
  if (s == SDLK_RETURN || s == SDLK_KP_ENTER) return kKeyEnter;
  if (s == SDLK_SPACE) return kKeySpace;
  // SDL's letter codes are lowercase ASCII and the game expects uppercase: SDLK_c becomes 'A' + 2
  // = 67.
  if (s >= SDLK_a && s <= SDLK_z) return static_cast<std::uint16_t>('A' + (s - SDLK_a));
  if (s >= SDLK_0 && s <= SDLK_9) return static_cast<std::uint16_t>(s);
  switch (s) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_ESCAPE: return 27;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    // A key without a mapping still reaches the handlers, as code 0.
    default: return 0;
  }
}

unsigned shift_state(const SDL_Keysym& k) {
  unsigned s = kShiftNone;
  if (k.mod & KMOD_SHIFT) s |= kShift;
  if (k.mod & KMOD_CTRL) s |= kCtrl;
  if (k.mod & KMOD_ALT) s |= kAlt;
  return s;
}

// Converts each file to ARGB8888 before copying it, so the holders share one pixel layout whatever
// the file's own format. Either failure becomes a PictureError that starts with the file name.
class SdlPictures final : public PictureSource {
 public:
  Image32 load(const std::string& file) override {
    Surface loaded(IMG_Load(file.c_str()));
    if (!loaded) throw PictureError(file + ": cannot load the picture: " + IMG_GetError());
    Surface argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) throw PictureError(file + ": cannot convert the picture: " + SDL_GetError());
    Image32 image(argb->w, argb->h);
    SDL_LockSurface(argb.get());
    for (int y = 0; y < argb->h; ++y) {
      // The pitch is in bytes and may include padding at the end of a row, so the row's start is
      // worked out in bytes before the cast to Pixel.
      const auto* src = reinterpret_cast<const Pixel*>(static_cast<const Uint8*>(argb->pixels) +
                                                       static_cast<std::size_t>(y) * argb->pitch);
      Pixel* dst = image.row(y);
      // Alpha is forced to FF. OR-ing or AND-ing two such pixels keeps it FF, so the raster
      // operations never disturb it.
      for (int x = 0; x < argb->w; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    SDL_UnlockSurface(argb.get());
    return image;
  }
};

// Owns SDL from start-up to shutdown. The handlers change Controls, and paint reads Controls back;
// the two meet through the revision number, which painted_ remembers from the last paint. Handlers
// are called through dispatch, which turns an exception into a false result that ends run.
class SdlPlatform final : public Platform {
 public:
  SdlPlatform() {
    // Draw into the window surface (X11 shared memory) rather than through
    // OpenGL: a fraction of the CPU and memory for a 553 x 374 picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(sdl_error("cannot open the display"));
    video_ = true;
    if (TTF_Init() != 0) throw std::runtime_error(sdl_error("cannot start the font renderer"));
    // IMG_Init returns a mask of the decoders that are ready, so the JPEG bit itself is tested.
    if ((IMG_Init(IMG_INIT_JPG) & IMG_INIT_JPG) == 0) {
      throw std::runtime_error(std::string("cannot start the JPEG decoder: ") + IMG_GetError());
    }

    const sdl::FontFace face = sdl::find_label_font();
    // All sizes are opened up front, so a bad font fails at start-up rather than in the middle of
    // a paint. text_surface looks sizes up with at(), which throws for a size that is not in
    // kFontSizes.
    for (int px : kFontSizes) {
      Font font(TTF_OpenFontIndex(face.file.c_str(), px, face.index));
      if (!font) throw std::runtime_error(face.file + ": cannot open the font: " + TTF_GetError());
      TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
      fonts_[px] = std::move(font);
    }

    window_ = SDL_CreateWindow(kForm1.title, kForm1.screen_x, kForm1.screen_y,
                               kForm1.client_width, kForm1.client_height, SDL_WINDOW_HIDDEN);
    if (!window_) throw std::runtime_error(sdl_error("cannot create the window"));
    set_icon();
    sound_ = std::make_unique<sdl::SdlSound>(sdl::program_dir());
  }

  // Members are destroyed only after this body, which would be after SDL_Quit. So the sound, the
  // cached surfaces and the fonts are released by hand first, while the libraries that made them
  // are still running.
  ~SdlPlatform() override {
    sound_.reset();
    for (auto& cache : text_cache_) cache.surface.reset();
    fonts_.clear();
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
  }

  SoundSink& sound() override { return *sound_; }
  PictureSource& pictures() override { return pictures_; }

  // Load runs with the window still hidden, so nothing half-prepared is seen. Each pass then waits
  // for an event or the next timer, empties the event queue, ticks the due timers and repaints if
  // the controls changed. Returns 0 when the window is closed and 1 when a handler threw.
  int run(Controls& controls, FormEvents& events) override {
    if (!dispatch([&] { events.Load(); })) return 1;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    TimerSchedule schedule;
    schedule.sync(controls, SDL_GetTicks64());
    paint(controls);

    for (;;) {
      SDL_Event e;
      const std::uint64_t now = SDL_GetTicks64();
      const auto due = schedule.next_due();
      int got;
      if (!due) {
        // With no timer pending, this sleeps until an event comes and uses no processor time.
        got = SDL_WaitEvent(&e);
      } else if (*due > now) {
        // Sleeps no longer than the next timer allows: due at 1050 with now at 1000 waits at most
        // 50 ms. A result of 0 means the time ran out, and the event loop below is skipped.
        got = SDL_WaitEventTimeout(&e, static_cast<int>(*due - now));
      } else {
        got = SDL_PollEvent(&e);
      }
      while (got) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
          return 0;
        }
        if (!handle(e, controls, events)) return 1;
        // A handler may have switched a timer on or off, so the schedule is brought up to date
        // before the next event is taken.
        schedule.sync(controls, SDL_GetTicks64());
        got = SDL_PollEvent(&e);
      }

      // Each timer ticks at most once per pass, so none can starve the keys.
      for (int n = 0; n < kTimerCount; ++n) {
        const auto timer = schedule.take_due(SDL_GetTicks64());
        if (!timer) break;
        if (!dispatch([&] { events.Timer(*timer); })) return 1;
        schedule.sync(controls, SDL_GetTicks64());
      }
      // One repaint covers all the changes of a pass, however many handlers ran.
      if (controls.revision() != painted_) paint(controls);
    }
  }

  void report_error(const std::string& message) override {
    std::fprintf(stderr, "quarnel: %s\n", message.c_str());
    if (video_) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kErrorTitle, message.c_str(), nullptr);
    }
  }

 private:
  struct TextCache {
    std::string text;
    Surface surface;
  };

  template <typename F>
  bool dispatch(F&& handler) {
    // Only exceptions derived from std::exception are caught. The window is hidden before the
    // report because the message box blocks until it is dismissed.
    try {
      handler();
      return true;
    } catch (const std::exception& e) {
      SDL_HideWindow(window_);
      report_error(e.what());
      return false;
    }
  }

  // False means a handler failed and the run must end; ignored events return true.
  bool handle(const SDL_Event& e, Controls& controls, FormEvents& events) {
    switch (e.type) {
      case SDL_KEYDOWN:
        return dispatch([&] { events.KeyDown(key_code(e.key.keysym), shift_state(e.key.keysym)); });
      case SDL_KEYUP:
        return dispatch([&] { events.KeyUp(key_code(e.key.keysym), shift_state(e.key.keysym)); });
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) paint(controls);
        return true;
      default:
        return true;
    }
  }

  void set_icon() {
    Image32 icon = window_icon();
    // The surface borrows the icon's pixels without copying them, so the icon must outlive it.
    // Locals are destroyed in reverse order, which ensures that here.
    Surface s(SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                 icon.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (s) SDL_SetWindowIcon(window_, s.get());
  }

  // Rendering text is costly, so each label keeps its last surface until its text changes. The
  // cache owns the returned pointer, so callers must not free it. A failed render leaves the
  // surface null, and the next paint tries again.
  SDL_Surface* text_surface(int i, const LabelDesign& design, const LabelState& state) {
    TextCache& cache = text_cache_[i];
    if (cache.surface && cache.text == state.text) return cache.surface.get();
    cache.text = state.text;
    // The colour is packed as 0xRRGGBB and each cast keeps the low byte: 0xFF8040 gives 255, 128,
    // 64.
    const SDL_Color colour = {static_cast<Uint8>(design.colour >> 16),
                              static_cast<Uint8>(design.colour >> 8),
                              static_cast<Uint8>(design.colour), 255};
    cache.surface.reset(TTF_RenderUTF8_Blended(fonts_.at(design.font_px).get(),
                                               state.text.c_str(), colour));
    return cache.surface.get();
  }

  // The stage image, then the shown labels from back to front, each clipped
  // to its own rectangle on the stage.
  void paint(Controls& controls) {
    painted_ = controls.revision();
    // Fetched anew for each paint, because SDL may replace the window surface, for example after a
    // resize.
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen) return;
    auto map = [&](Pixel p) { return SDL_MapRGB(screen->format, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); };
    SDL_SetClipRect(screen, nullptr);
    SDL_FillRect(screen, nullptr, map(kForm1.background));

    Image32& image = controls.picture(PictureId::Picture1);
    const Rect area = kPictureDesign[index(PictureId::Picture1)].rect;
    // Wraps the stage's pixels in place, so nothing is copied before the blit. The wrapper must
    // not outlive the image or a change of its size.
    Surface stage(SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height,
                                                     32, image.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (stage) {
      SDL_SetSurfaceBlendMode(stage.get(), SDL_BLENDMODE_NONE);
      SDL_Rect dst = {area.x, area.y, image.width, image.height};
      SDL_BlitSurface(stage.get(), nullptr, screen, &dst);
    }

    const SDL_Rect stage_clip = {area.x, area.y, area.w, area.h};
    // Drawn in reverse, so the first entry of kLabelStacking lands on top.
    for (auto it = kLabelStacking.rbegin(); it != kLabelStacking.rend(); ++it) {
      const int i = index(*it);
      const LabelDesign& design = kLabelDesign[i];
      const LabelState& state = controls.label(*it);
      if (!state.shown) continue;
      SDL_Rect r = {area.x + state.rect.x, area.y + state.rect.y, state.rect.w, state.rect.h};
      SDL_Rect clip;
      // The clip is the part of the label inside the stage; a label wholly outside is skipped.
      if (!SDL_IntersectRect(&r, &stage_clip, &clip)) continue;
      SDL_SetClipRect(screen, &clip);
      if (design.opaque) SDL_FillRect(screen, &r, map(design.background));
      if (!state.text.empty()) {
        if (SDL_Surface* text = text_surface(i, design, state)) {
          SDL_Rect at = {r.x, r.y, text->w, text->h};
          // Text 60 wide in a label 100 wide starts 20 in. Text 140 wide starts at -20, and the
          // clip cuts both ends alike.
          if (design.align == Align::Centre) at.x = r.x + (r.w - text->w) / 2;
          SDL_BlitSurface(text, nullptr, screen, &at);
        }
      }
    }
    // The clip belongs to the surface and would otherwise outlast this paint.
    SDL_SetClipRect(screen, nullptr);
    SDL_UpdateWindowSurface(window_);
  }

  bool video_ = false;
  SDL_Window* window_ = nullptr;
  std::map<int, Font> fonts_;
  std::array<TextCache, kLabelCount> text_cache_;
  std::unique_ptr<sdl::SdlSound> sound_;
  SdlPictures pictures_;
  std::uint64_t painted_ = ~std::uint64_t{0};
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<SdlPlatform>(); }

std::unique_ptr<PictureSource> make_picture_source() { return std::make_unique<SdlPictures>(); }

// Works without a platform object. If SdlPlatform's constructor threw after SDL_Init, its
// destructor did not run, so video is still up and the box can use it; otherwise video is started
// here.
void report_startup_error(const std::string& message) {
  std::fprintf(stderr, "quarnel: %s\n", message.c_str());
  // A message box needs a display; try one, quietly, if it can be had.
  if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kErrorTitle, message.c_str(), nullptr);
  }
}

}  // namespace ui
