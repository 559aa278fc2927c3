// Build-time tool, run on the build machine: writes the icon's hand-drawn
// sizes as 32-bit PNG files for the program's .ico: the 32 x 32 window icon
// (assets/icon/quarnel.xpm, compiled in through ui/icon.cpp) and its
// redrawings at 16, 20 and 24 (assets/icon/quarnel-N.xpm), which stay sharp
// where a render of the vector icon blurs the eyes and the outline. The
// larger sizes are rendered from the vector icon
// (platform/win32/CMakeLists.txt).
//   make_icon OUT_DIR      writes OUT_DIR/quarnel-N.png for N = 16, 20, 24, 32
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/icon/quarnel-16.xpm"
#include "assets/icon/quarnel-20.xpm"
#include "assets/icon/quarnel-24.xpm"
#include "ui/icon.h"

namespace {

void put32be(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(v >> shift & 0xFF);
}

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
  put32be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

// RGBA, 8 bits a channel; the image data as stored (uncompressed) deflate
// blocks, as small icons need no more.
std::vector<unsigned char> png(const ui::Image32& image) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.width; ++x) {
      const ui::Pixel p = image.at(x, y);
      const bool opaque = (p >> 24) != 0;
      raw.push_back(opaque ? p >> 16 & 0xFF : 0);
      raw.push_back(opaque ? p >> 8 & 0xFF : 0);
      raw.push_back(opaque ? p & 0xFF : 0);
      raw.push_back(opaque ? 0xFF : 0);
    }
  }
  std::vector<unsigned char> z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 0xFFFF);
    z.push_back(at + n == raw.size() ? 1 : 0);  // the last block says so
    z.push_back(n & 0xFF);
    z.push_back(n >> 8 & 0xFF);
    z.push_back(~n & 0xFF);
    z.push_back(~n >> 8 & 0xFF);
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32be(z, b << 16 | a);

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put32be(header, static_cast<std::uint32_t>(image.width));
  put32be(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

void write(const char* path, const ui::Image32& image, int size) {
  if (image.width != size || image.height != size)
    throw std::runtime_error(std::string(path) + ": the picture must be " + std::to_string(size) +
                             " x " + std::to_string(size));
  const std::vector<unsigned char> bytes = png(image);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error(std::string(path) + ": cannot write the file");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT_DIR\n");
    return 2;
  }
#define QUARNEL_XPM(name) ui::parse_xpm(name, static_cast<int>(sizeof name / sizeof *name))
  const struct {
    int size;
    ui::Image32 image;
  } icons[] = {{16, QUARNEL_XPM(quarnel_icon_16_xpm)},
               {20, QUARNEL_XPM(quarnel_icon_20_xpm)},
               {24, QUARNEL_XPM(quarnel_icon_24_xpm)},
               {32, ui::window_icon()}};
#undef QUARNEL_XPM
  std::string path;
  try {
    for (const auto& icon : icons) {
      path = std::string(argv[1]) + "/quarnel-" + std::to_string(icon.size) + ".png";
      write(path.c_str(), icon.image, icon.size);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    std::remove(path.c_str());
    return 1;
  }
  return 0;
}
