// Writes the three pictures as the desktop decodes them (its own JPEG
// reader), as binary PPMs: the browser's test composes its expected frames
// from these by the sprite layout written out in the test itself.
//   web_decode_pictures DIR OUTDIR   (DIR holds neko1.jpg, neko2.jpg, back.jpg)
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "platform/jpeg/jpeg.h"

namespace {

void write_ppm(const std::string& path, const ui::Image32& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  for (const ui::Pixel p : image.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                         static_cast<char>(p)};
    out.write(rgb, 3);
  }
  if (!out) throw std::runtime_error(path + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_decode_pictures DIR OUTDIR\n");
    return 2;
  }
  try {
    const std::string dir = argv[1], out = argv[2];
    for (const char* name : {"neko1", "neko2", "back"}) {
      write_ppm(out + "/" + name + ".ppm", ui::jpeg::load_file(dir + "/" + name + ".jpg"));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_decode_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
