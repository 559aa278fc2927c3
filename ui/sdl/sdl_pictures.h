// The picture files decoded into the shared 32-bit image.
#pragma once

#include "ui/frames.h"

namespace ui::sdl {

class SdlPictures final : public PictureSource {
 public:
  Image32 load(const std::string& file) override;
};

}  // namespace ui::sdl
