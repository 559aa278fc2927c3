// The picture decoder on any bytes: the header's size check, then the decode
// of small pictures. A picture within the limits with every pixel opaque, or
// a PictureError naming the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check_text.h"
#include "platform/jpeg/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Smaller than the game's limits, so each input decodes in moments.
  const ui::jpeg::Limits limits{512, 512};
  try {
    const ui::Image32 im = ui::jpeg::decode(data, size, "neko1.jpg", limits);
    if (im.width <= 0 || im.height <= 0 || im.width > limits.max_width ||
        im.height > limits.max_height ||
        im.pixels.size() != static_cast<std::size_t>(im.width) * im.height)
      std::abort();
    for (const ui::Pixel p : im.pixels)
      if ((p >> 24) != 0xFF) std::abort();
  } catch (const ui::PictureError& e) {
    const std::string what = e.what();
    if (what.rfind("neko1.jpg: cannot load the picture: ", 0) != 0) std::abort();
    if (!fuzz::is_clean_text(what)) std::abort();
  }
  return 0;
}
