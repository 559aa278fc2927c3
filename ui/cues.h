// The four sound cues and where their files are found.
#pragma once

#include <string>

namespace ui {

enum class Cue { pi, petan, kone, shippai };

const char* cue_file(Cue cue);

// The program's own directory joined with the cue's name, built anew for
// every play; no separator is tested or trimmed.
std::string cue_path(const std::string& program_dir, Cue cue);

// Plays a cue in the background and returns at once; a later play cuts off
// the one still sounding. Failures are silent.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void play(Cue cue) = 0;
};

}  // namespace ui
