// The cues through one PulseAudio playback stream (PipeWire serves the same
// protocol). Each cue is handed to the server whole, so nothing in the game
// wakes while it sounds, and the stream is corked while nothing sounds, so
// an idle game costs the server nothing either. No libpulse type in this
// header.
#pragma once

#include <memory>
#include <string>

#include "ui/cues.h"

namespace ui::sdl {

class PulseSound final : public SoundSink {
 public:
  // Connects in the background. A play while no server answers seeks one
  // again (on the sound thread, at most twice a second) and sounds if the
  // stream is up within a quarter second; otherwise it is silent. So a
  // server that restarts, or starts after the game, is found by a later cue.
  explicit PulseSound(std::string program_dir);
  ~PulseSound() override;
  PulseSound(const PulseSound&) = delete;
  PulseSound& operator=(const PulseSound&) = delete;

  // Hands the cue to the sound thread and returns at once.
  void play(Cue cue) override;

  // Blocks until the first connection is up (true) or has failed (false).
  bool wait_ready();
  // Makes wait_ready() give up at once and return false.
  void cancel();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::sdl
