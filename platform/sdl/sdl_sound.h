// The cues through SDL's audio queue, and the choice of the game's sound
// output. No SDL type in this header, so tests and the start-up code can hold
// one without the SDL headers.
#pragma once

#include <memory>
#include <string>

#include "ui/cues.h"

namespace ui::sdl {

// SDL keeps a device fed (with silence when nothing sounds), so this is the
// output for machines without a sound server, or when SDL_AUDIODRIVER names
// another driver.
class SdlSound final : public SoundSink {
 public:
  // Opens the default output device on a helper thread; plays before it is
  // open are dropped. Without a device every play is silent.
  explicit SdlSound(std::string program_dir);
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Reads the cue's file afresh and replaces whatever is still queued with
  // the sounding cue faded out and the new one. A missing or unreadable file
  // only ends the sounding cue.
  void play(Cue cue) override;

  // Blocks until the device is open (true) or opening has failed (false).
  bool wait_ready();

 private:
  struct Device;
  std::string dir_;
  std::unique_ptr<Device> device_;
};

// The game's sound: a sound server if one answers, else SDL's own output.
// Without either it is silent until a server answers a later cue. Returns at
// once; the output opens in the background.
std::unique_ptr<SoundSink> make_sound(std::string program_dir);

}  // namespace ui::sdl
