/*
 * Maps each sound cue to its WAV file name and joins that to the program's directory with the
 * platform's separator.
 */
#include "ui/cues.h"

#include "os/os.h"

namespace ui {

const char* cue_file(Cue cue) {
  switch (cue) {
    case Cue::pi: return "pi.wav";
    case Cue::petan: return "petan.wav";
    case Cue::kone: return "kone.wav";
    case Cue::shippai: return "shippai.wav";
  }
  return "";
}

std::string cue_path(const std::string& program_dir, Cue cue) {
  return program_dir + os::kDirSeparator + cue_file(cue);
}

}  // namespace ui
