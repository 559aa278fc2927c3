/*
 * Hands the path to the JPEG decoder and returns its image.
 */
#include "ui/sdl/sdl_pictures.h"

#include "ui/jpeg/jpeg.h"

namespace ui::sdl {

Image32 SdlPictures::load(const std::string& file) { return jpeg::load_file(file); }

}  // namespace ui::sdl
