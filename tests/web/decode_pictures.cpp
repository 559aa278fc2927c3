// Writes the four stage frames as the desktop composes them: the pictures
// decoded by the desktop's JPEG reader, composed by our own BitBlt. The
// browser's frames are checked against these.
//   web_expected_frames DIR OUTDIR   (DIR holds neko1.jpg, neko2.jpg, back.jpg)
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "ui/jpeg/jpeg.h"
#include "ui/stage.h"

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
    std::fprintf(stderr, "usage: web_expected_frames DIR OUTDIR\n");
    return 2;
  }
  try {
    const std::string dir = argv[1], out = argv[2];
    auto load = [&](const char* file) { return ui::jpeg::load_file(dir + "/" + file); };
    const ui::Image32 colour = load("neko1.jpg"), mask = load("neko2.jpg"), back = load("back.jpg");
    const ui::Rect area = ui::kPictureDesign[ui::index(ui::PictureId::Picture1)].rect;
    for (int f = 0; f < static_cast<int>(ui::kFrames.size()); ++f) {
      ui::Image32 stage(area.w, area.h);
      ui::compose_frame(stage, back, mask, colour, static_cast<ui::Frame>(f));
      write_ppm(out + "/" + ui::kFrames[f].name + ".ppm", stage);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_expected_frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
