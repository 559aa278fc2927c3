// Pictures and sounds in the browser. A page cannot read a file while the
// game waits, so both were fetched and decoded by the page before the game
// started; these hand them over.
#pragma once

#include <string>

#include "ui/cues.h"
#include "ui/pictures.h"

namespace ui::web {

// The browser's decode of a picture file (identical to the desktop's for
// these baseline JPEGs), as an Image32.
class WebPictures final : public PictureSource {
 public:
  Image32 load(const std::string& file) override;
};

// WebAudio: each play starts the cue and fades out the one still sounding
// within a few milliseconds. A cue that did not load is silent.
class WebSound final : public SoundSink {
 public:
  void play(Cue cue) override;
};

}  // namespace ui::web
