/*
 * Turns pictures the page has already decoded into Image32, and passes cues to the page by file
 * name.
 */
#include "platform/web/web_media.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/web/page.h"
#include "text/messages.h"

namespace ui::web {

Image32 WebPictures::load(const std::string& file) {
  int w = 0, h = 0;
  std::array<char, 512> why{};
  // Has to come first: it yields the size that the byte buffer is allocated with, or the reason to
  // throw.
  if (quarnel_picture_size(file.c_str(), &w, &h, why.data(), static_cast<int>(why.size())) != 0) {
    throw PictureError(
        msg::tr("{path}: cannot load the picture: {why}", {{"path", file}, {"why", why.data()}}));
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  quarnel_picture_pixels(file.c_str(), rgba.data());
  Image32 image(w, h);
  // Alpha, each fourth byte, is dropped: pixel 2 takes bytes 8 to 10.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    image.pixels[i] = rgb(p[0], p[1], p[2]);
  }
  return image;
}

void WebSound::play(Cue cue) { quarnel_play(cue_file(cue)); }

}  // namespace ui::web
