// The cues through SDL's audio queue. No SDL type in this header, so tests
// and the start-up code can hold one without the SDL headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/cues.h"

namespace ui::sdl {

class SdlSound final : public SoundSink {
 public:
  // Opens the default output device. Without one every play is silent.
  explicit SdlSound(std::string program_dir);
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Reads the cue's file afresh, drops whatever is still queued and queues
  // the new sound. Missing or unreadable files are silent.
  void play(Cue cue) override;
  bool has_device() const { return device_ != 0; }

 private:
  std::string dir_;
  std::uint32_t device_ = 0;
  int freq_ = 0;
  std::uint16_t format_ = 0;
  std::uint8_t channels_ = 0;
};

// The game's sound: the best output this desktop offers, silent without one.
std::unique_ptr<SoundSink> make_sound(std::string program_dir);

}  // namespace ui::sdl
