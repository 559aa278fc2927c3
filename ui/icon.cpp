/*
 * Turns the XPM compiled in as an array of strings into an Image32. The header line gives the
 * sizes, the colour lines fill a palette keyed by one character, and each pixel is then looked up
 * in that palette.
 */
#include "ui/icon.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace ui {
namespace {
#include "assets/icon/quarnel.xpm"
}  // namespace

Image32 parse_xpm(const char* const* xpm, int lines) {
  int w = 0, h = 0, colours = 0, cpp = 0;
  // One header, the colour lines and h rows: 32 rows with 5 colours need 1 + 5 + 32 = 38 strings.
  if (lines < 1 || std::sscanf(xpm[0], "%d %d %d %d", &w, &h, &colours, &cpp) != 4 || cpp != 1 ||
      w <= 0 || h <= 0 || lines < 1 + colours + h) {
    throw std::runtime_error("icon: not a 1-char-per-pixel XPM");
  }
  std::map<char, Pixel> palette;
  for (int i = 0; i < colours; ++i) {
    const char* line = xpm[1 + i];
    // Skips the key character, which may itself be a space.
    const char* c = std::strstr(line + 1, " c ");
    if (!c) throw std::runtime_error("icon: bad colour line");
    std::string value = c + 3;
    unsigned r = 0, g = 0, b = 0;
    if (value == "None") {
      // Zero alpha keeps transparent apart from black, which rgb() makes 0xFF000000.
      palette[line[0]] = 0;
    } else if (std::sscanf(value.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) {
      palette[line[0]] = rgb(r, g, b);
    } else {
      throw std::runtime_error("icon: bad colour " + value);
    }
  }
  Image32 image(w, h, 0);
  for (int y = 0; y < h; ++y) {
    const char* row = xpm[1 + colours + y];
    // A longer row passes, and its extra characters are ignored.
    if (static_cast<int>(std::strlen(row)) < w) throw std::runtime_error("icon: short row");
    for (int x = 0; x < w; ++x) {
      auto it = palette.find(row[x]);
      if (it == palette.end()) throw std::runtime_error("icon: unknown colour key");
      image.at(x, y) = it->second;
    }
  }
  return image;
}

Image32 window_icon() {
  return parse_xpm(quarnel_icon_xpm,
                   static_cast<int>(sizeof(quarnel_icon_xpm) / sizeof(quarnel_icon_xpm[0])));
}

}  // namespace ui
