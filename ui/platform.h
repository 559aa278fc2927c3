// What the rest of the game needs from the desktop: a canvas for the painter,
// a clock, a window to show and hide, an event loop to drive, picture
// decoding, sound and error reports. No platform type crosses this line;
// each layer (platform/sdl, platform/win32, platform/web) implements it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "text/messages.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/frames.h"
#include "ui/loop.h"
#include "ui/pictures.h"
#include "ui/stage.h"

namespace ui {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual SoundSink& sound() = 0;
  virtual PictureSource& pictures() = 0;
  virtual Canvas& canvas() = 0;
  virtual Ticks& clock() = 0;
  virtual void show_window() = 0;
  virtual void hide_window() = 0;
  // Hands the loop the window's events until it is closed and returns the
  // exit code; a layer whose events come as callbacks (the browser) hands
  // control back to its host instead and does not return.
  virtual int drive(Loop& loop) = 0;
  // Tells the user about a fatal error: stderr, and a message box.
  virtual void report_error(const std::string& message) = 0;
  // Whether the game writes a saitoku.dat holding 0 where there is none
  // before it starts (Windows, where nothing else would); elsewhere the
  // launcher or the page does.
  virtual bool makes_hiscore_file() const { return false; }
};

// Load, then the window shown and the loop driven until the window closes.
// A start-up error is reported with the window never showing; a handler's
// error later takes the window away, is reported, and ends the run with 1.
int run_game(Platform& platform, Loop& loop);

// A handler failed after the window was shown: the window goes, the message
// stays.
void fail_run(Platform& platform, const std::string& message);

// The error line on stderr, the same on every platform.
void print_error(const std::string& message);

// What the player may choose about the window from the command line.
struct DisplayOptions {
  std::optional<int> scale;  // --scale N: the whole-number enlargement, 1 to kMaxScale
};

// Throws std::runtime_error when the desktop cannot be had (no display, no
// Japanese font).
std::unique_ptr<Platform> make_platform(const DisplayOptions& options = {});

// The picture decoder on its own, for tools and tests that compose frames
// from the real files.
std::unique_ptr<PictureSource> make_picture_source();

// For errors before a platform exists.
void report_startup_error(const std::string& message);

// The error box's title; in the player's language through msg::tr.
constexpr const char* kErrorTitle = MSG_NOOP("Quarnel: error");

}  // namespace ui
