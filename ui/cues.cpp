#include "ui/cues.h"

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
  constexpr char kSeparator = '/';
  return program_dir + kSeparator + cue_file(cue);
}

}  // namespace ui
