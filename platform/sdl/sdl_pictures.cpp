/*
 * Passes each picture request straight to the JPEG decoder, caching nothing.
 */
#include "platform/sdl/sdl_pictures.h"

#include "platform/jpeg/jpeg.h"

namespace ui::sdl {

Image32 SdlPictures::load(const std::string& file) { return jpeg::load_file(file); }

}  // namespace ui::sdl
