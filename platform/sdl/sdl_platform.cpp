// The desktop on SDL2: the window, its event queue and error reports. The
// painter draws through SdlCanvas; the loop's policy is ui::Loop's.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "os/os.h"
#include "platform/sdl/display_link.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/sdl_pictures.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/x11_window.h"
#include "text/messages.h"
#include "text/quote.h"
#include "ui/icon.h"
#include "ui/platform.h"
#include "ui/scale.h"

namespace ui {
namespace {

void show_error_box(const std::string& message);

// SDL's words are English: the game's own come first, SDL's only after an
// English message.
std::string sdl_error(const std::string& doing) {
  return doing + msg::library_detail(SDL_GetError());
}

// SDL falls back to a driver without a screen when no display can be had;
// a game nobody sees would play idle rounds and save their scores. Those
// drivers run only when asked for by name (the tests do).
void require_a_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && std::strstr(asked, driver)) return;
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    throw std::runtime_error(
        msg::tr("cannot open the display {display}: no X server or Wayland compositor answered",
                {{"display", msg::quote(display)}}));
  }
  throw std::runtime_error(
      msg::tr("cannot open the display: no X server or Wayland compositor answered"));
}

bool on_wayland() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "wayland") == 0;
}

// On a Wayland session the compositor's own driver, so the game is drawn at
// the output's scale and decorated as the desktop's windows are; X11
// (Xwayland, or a plain X server) where Wayland cannot be had. A driver the
// player names in SDL_VIDEODRIVER is SDL's to choose.
void start_video() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!asked || !*asked) && wayland && *wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(sdl_error(msg::tr("cannot open the display")));
}

// The first screen's work area; nothing when SDL cannot say.
std::optional<Rect> work_area() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return std::nullopt;
  return Rect{usable.x, usable.y, usable.w, usable.h};
}

// The player's --scale, else the desktop's; lowered until the window and its
// frame fit the first screen's work area. On Wayland the compositor scales
// by the output's own factor (the buffer has that many device pixels per
// point), so only the player's choice enlarges beyond it.
WindowPlace choose_place(const DisplayOptions& options, const Rect& frame = {}) {
  const int wanted = options.scale ? *options.scale
                     : on_wayland()
                         ? 1
                         : desktop_scale(std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"),
                                         sdl::x11_resource_dpi());
  const auto usable = work_area();
  // No screen size to go by: the design's size only.
  if (!usable) return place_window(1, {0, 0, 1 << 16, 1 << 16});
  return place_window(wanted, *usable, frame);
}

class SdlPlatform final : public Platform, public EventSource {
 public:
  explicit SdlPlatform(const DisplayOptions& options) {
    start_video();
    video_ = true;
    require_a_display();
    // On X11 SDL's own renderer draws into X11 shared memory rather than
    // through OpenGL: a fraction of the CPU and memory for a 553 x 374
    // picture (without the second hint SDL would load OpenGL only to find
    // shared memory faster). Wayland has no such window memory: a GL
    // renderer there. The player's SDL_RENDER_DRIVER wins over both.
    if (!on_wayland()) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (TTF_Init() != 0) {
      throw std::runtime_error(sdl_error(msg::tr("cannot start the font renderer")));
    }
    place_ = choose_place(options);
    window_ =
        SDL_CreateWindow(kForm1Design.title, place_.client.x, place_.client.y, place_.client.w,
                         place_.client.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) sdl::cannot_draw();
    // The renderer first: making one may make the window anew underneath,
    // which would lose the hints given to the old one.
    canvas_ = std::make_unique<sdl::SdlCanvas>(window_);
    set_icon();
    sdl::settle_x11_window(window_);
    sdl::watch_display(window_);
    const auto frame = sdl::x11_frame_before_map(window_);
    framed_ = frame.has_value();
    if (frame) {
      place_ = choose_place(options, *frame);
      sdl::x11_place_client(window_, place_.client);
    }
    if (const auto note = scale_note(options.scale, place_.scale)) print_error(*note);
    // The game reads key codes only: no text input through the input method,
    // and no events it would throw away, so a held key costs little.
    SDL_StopTextInput();
    for (Uint32 type : {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                        SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYMAPCHANGED}) {
      SDL_EventState(type, SDL_IGNORE);
    }
    sound_ = sdl::make_sound(os::program_dir());
    pads_ = std::make_unique<sdl::SdlPads>(window_);
  }

  ~SdlPlatform() override {
    pads_.reset();
    sound_.reset();
    canvas_.reset();
    if (window_) SDL_DestroyWindow(window_);
    TTF_Quit();
    SDL_Quit();
  }

  SoundSink& sound() override { return *sound_; }
  PictureSource& pictures() override { return pictures_; }
  Canvas& canvas() override { return *canvas_; }

  Ticks& clock() override { return *this; }

  void show_window() override {
    SDL_ShowWindow(window_);
    // A frame the window manager did not tell before the map is measured
    // now, and the title bar brought onto the screen.
    if (!framed_) {
      framed_ = true;
      const auto frame = sdl::x11_frame_after_map(window_);
      const auto usable = work_area();
      if (frame && usable) {
        place_.client = keep_on_screen(place_.client, *usable, *frame);
        sdl::x11_place_client(window_, place_.client);
      }
    }
    SDL_RaiseWindow(window_);
  }
  void hide_window() override { SDL_HideWindow(window_); }
  int drive(Loop& loop) override { return loop.run(*this); }

  void report_error(const std::string& message) override {
    print_error(message);
    if (video_ && !lost_) show_error_box(message);
  }

  std::uint64_t now_ms() override { return SDL_GetTicks64(); }

  Flow pump(Loop& loop, std::optional<std::uint64_t> timeout_ms) override {
    SDL_Event e;
    const auto pad_key = [&](const PadKey& k) { return loop.pad_key(k, now_ms()); };
    if (pointer_rests_at_) {
      const std::uint64_t now = now_ms();
      if (now >= *pointer_rests_at_) {
        SDL_ShowCursor(SDL_DISABLE);
        pointer_rests_at_.reset();
      } else {
        const std::uint64_t left = *pointer_rests_at_ - now;
        timeout_ms = timeout_ms ? std::min(*timeout_ms, left) : left;
      }
    }
    for (int got = pads_->wait(&e, timeout_ms); got; got = sdl::SdlPads::next(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          if (!sdl::display_lost(window_)) return Flow::closed;
          lost_ = true;
          loop.fail(sdl::display_lost_message());
          return Flow::failed;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) toggle_fullscreen();
          if (!loop.key_down(sdl::key_code(e.key.keysym), sdl::shift_state(e.key.keysym), now_ms()))
            return Flow::failed;
          break;
        case SDL_KEYUP:
          if (!loop.key_up(sdl::key_code(e.key.keysym), sdl::shift_state(e.key.keysym), now_ms()))
            return Flow::failed;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Flow::closed;
          // Uncovered, or a new size (full screen, a tiling desktop): all of
          // it again at the scale the window now has room for.
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            loop.expose();
          break;
        case SDL_MOUSEMOTION:
          SDL_ShowCursor(SDL_ENABLE);
          pointer_rests_at_ = now_ms() + kPointerRestMs;
          break;
        default:
          if (!pads_->handle(e, pad_key)) return Flow::failed;
          break;
      }
    }
    return Flow::go_on;
  }

 private:
  // Full screen at the largest whole scale, centred on black, the pointer
  // hidden while it rests; the window comes back at its place.
  void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!full) sdl::allow_x11_fullscreen(window_, true);
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      if (!full) sdl::allow_x11_fullscreen(window_, false);
      return;
    }
    if (full) sdl::allow_x11_fullscreen(window_, false);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    // The pointer's moves matter only while it is hidden for them.
    SDL_EventState(SDL_MOUSEMOTION, full ? SDL_IGNORE : SDL_ENABLE);
    pointer_rests_at_.reset();
  }

  void set_icon() {
    Image32 icon = window_icon();
    sdl::Surface s(SDL_CreateRGBSurfaceWithFormatFrom(
        icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (s) SDL_SetWindowIcon(window_, s.get());
  }

  static constexpr std::uint64_t kPointerRestMs = 1500;

  bool video_ = false;
  bool lost_ = false;                              // the display went away: no box can show
  std::optional<std::uint64_t> pointer_rests_at_;  // in full screen, after a move
  SDL_Window* window_ = nullptr;
  WindowPlace place_;
  bool framed_ = false;  // the frame was counted in place_
  std::unique_ptr<sdl::SdlCanvas> canvas_;
  std::unique_ptr<SoundSink> sound_;
  sdl::SdlPictures pictures_;
  std::unique_ptr<sdl::SdlPads> pads_;
};

}  // namespace

std::unique_ptr<Platform> make_platform(const DisplayOptions& options) {
  return std::make_unique<SdlPlatform>(options);
}

std::unique_ptr<PictureSource> make_picture_source() {
  return std::make_unique<sdl::SdlPictures>();
}

void report_startup_error(const std::string& message) {
  print_error(message);
  // A message box needs a display; try one, quietly, if it can be had.
  if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
      return;
    show_error_box(message);
  }
}

namespace {

// The box waits for its button; Ctrl+C in the terminal or the end of the
// session must not wait with it.
void show_error_box(const std::string& message) {
  os::wait_ending_on_signals([&] {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, msg::tr(kErrorTitle).c_str(), message.c_str(),
                             nullptr);
  });
}

}  // namespace
}  // namespace ui
