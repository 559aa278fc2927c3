// Build-time tool, run on the build machine: writes the window icon
// (assets/icon/quarnel.xpm, compiled in through ui/icon.cpp) as a Windows
// .ico file: one 32 x 32 image in the standard 16-colour palette with its
// transparency mask.
//   make_icon OUT.ico
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/icon.h"

namespace {

// The standard 16-colour palette, in its usual order.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

void put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8 & 0xFF);
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

int palette_index(ui::Pixel p, int x, int y) {
  for (int i = 0; i < 16; ++i)
    if ((p & 0xFFFFFF) == kPalette[i]) return i;
  char buf[128];
  std::snprintf(buf, sizeof buf, "pixel (%d, %d) is #%06X, not one of the 16 standard colours", x,
                y, static_cast<unsigned>(p & 0xFFFFFF));
  throw std::runtime_error(buf);
}

std::vector<unsigned char> ico(const ui::Image32& icon) {
  if (icon.width != 32 || icon.height != 32) throw std::runtime_error("the icon must be 32 x 32");
  const int w = 32, h = 32;
  const std::uint32_t colour_bytes = w / 2 * h;  // 4 bits a pixel; 16-byte rows need no padding
  const std::uint32_t mask_bytes = w / 8 * h;    // 1 bit a pixel; 4-byte rows
  const std::uint32_t image_bytes = 40 + 16 * 4 + colour_bytes + mask_bytes;
  std::vector<unsigned char> out;
  // ICONDIR and its one entry.
  put16(out, 0);
  put16(out, 1);  // an icon, not a cursor
  put16(out, 1);
  out.push_back(w);
  out.push_back(h);
  out.push_back(16);  // colours
  out.push_back(0);
  put16(out, 1);  // planes
  put16(out, 4);  // bits a pixel
  put32(out, image_bytes);
  put32(out, 6 + 16);
  // BITMAPINFOHEADER: the height counts the colour image and the mask.
  put32(out, 40);
  put32(out, w);
  put32(out, 2 * h);
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);  // BI_RGB
  put32(out, colour_bytes + mask_bytes);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (std::uint32_t c : kPalette) put32(out, c);  // RGBQUAD: blue, green, red, 0
  // The colour image, bottom row first; transparent pixels are black there
  // and set in the mask, so the screen shows through.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; x += 2) {
      int pair[2];
      for (int k = 0; k < 2; ++k) {
        const ui::Pixel p = icon.at(x + k, y);
        pair[k] = (p >> 24) == 0 ? 0 : palette_index(p, x + k, y);
      }
      out.push_back(static_cast<unsigned char>(pair[0] << 4 | pair[1]));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; x += 8) {
      unsigned char bits = 0;
      for (int k = 0; k < 8; ++k)
        if ((icon.at(x + k, y) >> 24) == 0) bits |= 0x80 >> k;
      out.push_back(bits);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT.ico\n");
    return 2;
  }
  try {
    const std::vector<unsigned char> bytes = ico(ui::window_icon());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string(argv[1]) + ": cannot write the file");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
