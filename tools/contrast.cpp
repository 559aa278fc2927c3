// contrast: checks that the label texts read against the real frames.
//
//   contrast RUN_DIR [--dump DIR] [--heights]
//
// Loads the game's three pictures from RUN_DIR, composes the four frames as
// the game does and, for every text label shown during play, measures the
// WCAG 2.x contrast ratio of the label's colour against the median colour of
// the stage under its rectangle. The white miss caption is measured at every
// height of its rise on every frame, since a strike can leave any frame
// behind it. Exits 1 when a label misses its goal, 2 on bad input.
// --dump writes the frames as PPM, at 1x and 2x, for looking at them;
// --heights adds the caption's figure at each height.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/frames.h"
#include "ui/pictures.h"
#include "ui/platform.h"
#include "ui/stage.h"

namespace fs = std::filesystem;
using ui::Frame;
using ui::Image32;
using ui::LabelId;
using ui::PictureId;
using ui::Pixel;

namespace {

constexpr double kTextGoal = 4.5;     // normal text
constexpr double kCaptionGoal = 3.0;  // the large bold caption

// The miss caption's rise, as the round logic moves it: the first one from
// its design top, every later one from 8 px lower; 10 px a tick, hidden
// once its top is 50 or less.
constexpr int kLaterStartBelow = 8;
constexpr int kRisePerTick = 10;
constexpr int kHiddenAtOrAbove = 50;

// The text labels that stay on the stage through a round, and the caption.
constexpr std::array<LabelId, 7> kTextLabels = {LabelId::Label3, LabelId::Label4, LabelId::Label5,
                                                LabelId::Label6, LabelId::Label7, LabelId::Label9,
                                                LabelId::Label10};
constexpr LabelId kCaption = LabelId::Label1;

// Reads the picture files from a directory instead of the working one.
class DirectorySource final : public ui::PictureSource {
 public:
  DirectorySource(fs::path dir, std::unique_ptr<ui::PictureSource> inner)
      : dir_(std::move(dir)), inner_(std::move(inner)) {}
  Image32 load(const std::string& file) override { return inner_->load((dir_ / file).string()); }

 private:
  fs::path dir_;
  std::unique_ptr<ui::PictureSource> inner_;
};

// sRGB channel to linear light, as WCAG 2.x defines relative luminance
// (with the sRGB standard's 0.04045 knee).
double linear(unsigned c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Pixel p) {
  return 0.2126 * linear(p >> 16 & 255) + 0.7152 * linear(p >> 8 & 255) + 0.0722 * linear(p & 255);
}

double contrast(Pixel a, Pixel b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Per channel median of the stage pixels inside r (clipped to the stage).
Pixel median(const Image32& stage, ui::Rect r) {
  std::array<std::vector<unsigned>, 3> ch;
  for (int y = std::max(r.y, 0); y < std::min(r.bottom(), stage.height); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.right(), stage.width); ++x)
      for (int c = 0; c < 3; ++c) ch[c].push_back(stage.at(x, y) >> (16 - 8 * c) & 255);
  if (ch[0].empty()) return ui::kWhite;
  unsigned out[3];
  for (int c = 0; c < 3; ++c) {
    auto mid = ch[c].begin() + static_cast<std::ptrdiff_t>(ch[c].size() / 2);
    std::nth_element(ch[c].begin(), mid, ch[c].end());
    out[c] = *mid;
  }
  return ui::rgb(out[0], out[1], out[2]);
}

std::vector<int> caption_tops() {
  const int design_top = ui::kLabelDesign[ui::index(kCaption)].rect.y;
  std::vector<int> tops;
  for (int start : {design_top, design_top + kLaterStartBelow})
    for (int top = start; top > kHiddenAtOrAbove; top -= kRisePerTick) tops.push_back(top);
  return tops;
}

void write_ppm(const fs::path& file, const Image32& img, int scale) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << img.width * scale << ' ' << img.height * scale << "\n255\n";
  std::vector<char> row(static_cast<std::size_t>(img.width) * scale * 3);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x)
      for (int k = 0; k < scale; ++k)
        for (int c = 0; c < 3; ++c)
          row[(static_cast<std::size_t>(x) * scale + k) * 3 + c] =
              static_cast<char>(img.at(x, y) >> (16 - 8 * c) & 255);
    for (int k = 0; k < scale; ++k) out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  if (!out) throw std::runtime_error(file.string() + ": cannot write the picture");
}

int usage() {
  std::fprintf(stderr, "usage: contrast RUN_DIR [--dump DIR] [--heights]\n");
  return 2;
}

int run(int argc, char** argv) {
  fs::path run_dir, dump_dir;
  bool heights = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dump") {
      if (++i == argc) return usage();
      dump_dir = argv[i];
    } else if (arg == "--heights") {
      heights = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "contrast: unknown option %s\n", arg.c_str());
      return usage();
    } else if (run_dir.empty()) {
      run_dir = arg;
    } else {
      return usage();
    }
  }
  if (run_dir.empty()) return usage();
  if (!fs::is_directory(run_dir)) {
    std::fprintf(stderr, "contrast: %s is not a directory\n", run_dir.string().c_str());
    return 2;
  }

  ui::Controls controls;
  DirectorySource source(run_dir, ui::make_picture_source());
  ui::load_pictures(controls, source);

  std::array<Image32, ui::kFrames.size()> frames;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    Image32& stage = controls.picture(PictureId::Picture1);
    // The holders as the stage draws from them: background, mask, colour.
    ui::compose_frame(stage, controls.picture(PictureId::Picture4),
                      controls.picture(PictureId::Picture3), controls.picture(PictureId::Picture2),
                      static_cast<Frame>(f));
    frames[f] = stage;
  }

  if (!dump_dir.empty()) {
    fs::create_directories(dump_dir);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::string name = ui::kFrames[f].name;
      write_ppm(dump_dir / (name + ".ppm"), frames[f], 1);
      write_ppm(dump_dir / (name + "@2x.ppm"), frames[f], 2);
    }
  }

  bool ok = true;
  std::printf("%-8s %-6s", "label", "goal");
  for (const auto& fd : ui::kFrames) std::printf(" %8s", fd.name);
  std::printf("  %8s\n", "min");

  // The caption: the worst height on each frame.
  {
    const ui::LabelDesign& d = ui::kLabelDesign[ui::index(kCaption)];
    std::printf("%-8s %-6.1f", d.name, kCaptionGoal);
    double worst = 1e9;
    int worst_top = 0;
    for (const Image32& stage : frames) {
      double here = 1e9;
      for (int top : caption_tops()) {
        ui::Rect r = d.rect;
        r.y = top;
        const double c = contrast(d.colour, median(stage, r));
        if (c < here) here = c;
        if (c < worst) {
          worst = c;
          worst_top = top;
        }
      }
      std::printf(" %8.2f", here);
    }
    const bool pass = worst >= kCaptionGoal;
    ok = ok && pass;
    std::printf("  %8.2f  %s (worst at top %d)\n", worst, pass ? "ok" : "MISSED", worst_top);
  }

  if (heights) {
    const ui::LabelDesign& d = ui::kLabelDesign[ui::index(kCaption)];
    for (int top : caption_tops()) {
      ui::Rect r = d.rect;
      r.y = top;
      std::printf("  top %-4d     ", top);
      for (const Image32& stage : frames)
        std::printf(" %8.2f", contrast(d.colour, median(stage, r)));
      std::printf("\n");
    }
  }

  for (LabelId id : kTextLabels) {
    const ui::LabelDesign& d = ui::kLabelDesign[ui::index(id)];
    std::printf("%-8s %-6.1f", d.name, kTextGoal);
    double worst = 1e9;
    for (const Image32& stage : frames) {
      const double c = contrast(d.colour, median(stage, d.rect));
      worst = std::min(worst, c);
      std::printf(" %8.2f", c);
    }
    const bool pass = worst >= kTextGoal;
    ok = ok && pass;
    std::printf("  %8.2f  %s\n", worst, pass ? "ok" : "MISSED");
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contrast: %s\n", e.what());
    return 2;
  }
}
