// What the rest of the game needs from the desktop: a window that draws the
// controls and runs the event loop, picture decoding, sound and error
// reporting. No platform type crosses this line.
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/events.h"
#include "ui/frames.h"

namespace ui {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual SoundSink& sound() = 0;
  virtual PictureSource& pictures() = 0;
  // Runs Load, shows the window and delivers events until the window is
  // closed. Returns the process exit code; a handler's exception is reported
  // and ends the run with a non-zero code.
  virtual int run(Controls& controls, FormEvents& events) = 0;
  // Tells the user about a fatal error: stderr, and a message box if a
  // display is there.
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

}  // namespace ui
