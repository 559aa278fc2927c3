// The picture files are JPEG; this decodes them into the shared 32-bit image
// with libjpeg-turbo, strictly: a file the decoder has to guess at (cut short,
// damaged data) is an error, not a grey or garbled sheet.
#pragma once

#include <cstddef>
#include <string>

#include "ui/image.h"
#include "ui/pictures.h"

namespace ui::jpeg {

// The largest picture accepted, checked from the header before any pixel is
// decoded: the game's pictures are 553 x 369 and smaller.
struct Limits {
  int max_width = 4096;
  int max_height = 4096;
};

// A picture file is refused beyond this size before it is read whole.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// Decodes a whole JPEG. Throws PictureError "WHAT: cannot load the picture:
// WHY" for anything but a sound picture within `limits`.
Image32 decode(const unsigned char* data, std::size_t size, const std::string& what,
               Limits limits = {});

// Reads and decodes a picture file; errors name `path`.
Image32 load_file(const std::string& path, Limits limits = {});

}  // namespace ui::jpeg
