// The cues through the system's own wave player.
#pragma once

#include "ui/cues.h"

namespace ui::win32 {

class WinSound final : public SoundSink {
 public:
  // sndPlaySoundA on "<program's directory>\<cue>.wav", built anew for each
  // play; asynchronous, so a new cue cuts off the one still sounding. Its
  // result is not looked at: a cue that cannot play is silent.
  void play(Cue cue) override;
};

}  // namespace ui::win32
