// The picture files decoded into the shared 32-bit image. They are JPEG, and
// the strict decoder in platform/jpeg reads them: SDL_image would let a damaged
// file through as a grey or garbled sheet.
#pragma once

#include "ui/pictures.h"

namespace ui::sdl {

class SdlPictures final : public PictureSource {
 public:
  Image32 load(const std::string& file) override;
};

}  // namespace ui::sdl
