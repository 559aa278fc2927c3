// What the rest of the game needs from the desktop: a canvas for the painter,
// an event loop, picture decoding, sound and error reports. No platform type
// crosses this line; each layer (ui/sdl, ui/win32, ui/web) implements it.
#pragma once

#include <memory>
#include <string>

#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/frames.h"
#include "ui/loop.h"

namespace ui {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual SoundSink& sound() = 0;
  virtual PictureSource& pictures() = 0;
  virtual Canvas& canvas() = 0;
  // The stage the frames are drawn on: our own BitBlt on the controls'
  // images unless the platform has a real one.
  virtual std::unique_ptr<FrameDrawer> make_stage(Controls& controls, Presenter& presenter) {
    return std::make_unique<Stage>(controls, presenter);
  }
  // Runs Load, shows the window and drives the loop until the window is
  // closed. Returns the process exit code; a handler's error is reported and
  // ends the run with code 1, the window never showing for a start-up error.
  virtual int run(Loop& loop) = 0;
  // Tells the user about a fatal error: stderr, and a message box.
  virtual void report_error(const std::string& message) = 0;
};

// Throws std::runtime_error when the desktop cannot be had (no display, no
// Japanese font).
std::unique_ptr<Platform> make_platform();

// The picture decoder on its own, for tools and tests that compose frames
// from the real files.
std::unique_ptr<PictureSource> make_picture_source();

// For errors before a platform exists.
void report_startup_error(const std::string& message);

constexpr const char* kErrorTitle = "Quarnel: error";

}  // namespace ui
