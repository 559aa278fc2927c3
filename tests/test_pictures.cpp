// The picture decoder: the pixels libjpeg's defaults give, and a clear
// refusal, naming the file, for anything damaged, cut short or too large.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>

#ifdef QUARNEL_COMPARE_SDL_IMAGE
#include <SDL.h>
#include <SDL_image.h>
#endif

#include "fakes.h"
#include "platform/jpeg/jpeg.h"
#include "ui/platform.h"

namespace {

namespace fs = std::filesystem;
using testing_fakes::read_file;
using testing_fakes::TempDir;
using testing_fakes::write_file;

const fs::path kRunDir = QUARNEL_RUN_DIR;
const fs::path kSeeds = QUARNEL_PICTURE_SEEDS;

// FNV-1a over the red, green and blue bytes of each pixel, row by row.
std::uint64_t checksum(const ui::Image32& im) {
  std::uint64_t h = 1469598103934665603ull;
  for (const ui::Pixel p : im.pixels) {
    // Red, green and blue sit at bits 16, 8 and 0 of a pixel. Alpha is left out of the sum, so the
    // golden test checks it separately.
    for (const int shift : {16, 8, 0}) {
      h ^= (p >> shift) & 255;
      // The product wraps modulo 2^64, as unsigned arithmetic does. Multiplying after each byte
      // makes the order of the bytes count, not just their values.
      h *= 1099511628211ull;
    }
  }
  return h;
}

struct Golden {
  const char* file;
  int width, height;
  std::uint64_t sum;
  // The top left pixel as 0xAARRGGBB: 0xFF11F3FF is opaque with red 0x11, green 0xF3 and blue
  // 0xFF. A failure here is easier to read than a differing checksum.
  ui::Pixel first;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.file; }

// Taken from SDL_image's decode of the seed pictures (libjpeg, default
// settings), the decoder the game used before.
const Golden kGolden[] = {
    {"gray.jpg", 16, 8, 0xdfa3740b3fadf803ull, 0xFF000000},
    {"odd_size.jpg", 17, 9, 0xddff77bfca2ed513ull, 0xFF11F3FF},
    {"progressive.jpg", 16, 16, 0xefcd0cba4d63ba59ull, 0xFFF9A006},
    {"tiny_420.jpg", 16, 16, 0x2f5044018017bb4cull, 0xFFF60702},
    {"tiny_444.jpg", 16, 16, 0x867c92b43469c093ull, 0xFF000500},
};

class GoldenPicture : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPicture, DecodesToTheSamePixelsAsBefore) {
  const Golden& g = GetParam();
  const ui::Image32 im = ui::jpeg::load_file((kSeeds / g.file).string());
  // The checksum knows nothing of the picture's shape, so the size is compared on its own. These
  // checks stop the test on failure, which also keeps pixels[0] below from reading an empty
  // picture.
  ASSERT_EQ(im.width, g.width);
  ASSERT_EQ(im.height, g.height);
  ASSERT_EQ(im.pixels.size(), static_cast<std::size_t>(g.width) * g.height);
  EXPECT_EQ(im.pixels[0], g.first);
  EXPECT_EQ(checksum(im), g.sum);
  for (const ui::Pixel p : im.pixels) ASSERT_EQ(p >> 24, 0xFFu);
}

// A dot is not allowed in a test name, so the extension is cut: odd_size.jpg runs as odd_size.
INSTANTIATE_TEST_SUITE_P(Seeds, GoldenPicture, ::testing::ValuesIn(kGolden), [](const auto& info) {
  std::string n = info.param.file;
  return n.substr(0, n.find('.'));
});

#ifdef QUARNEL_COMPARE_SDL_IMAGE
// The game's own pictures, pixel for pixel as SDL_image decoded them.
TEST(Pictures, TheGamesPicturesMatchSdlImageExactly) {
  for (const auto& pf : ui::kPictureFiles) {
    const std::string path = (kRunDir / pf.file).string();
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // ARGB8888 gives 32-bit values with the same channel order as ui::Pixel, so pixels can be
    // compared as whole numbers.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(argb, nullptr);
    const ui::Image32 im = ui::jpeg::load_file(path);
    ASSERT_EQ(im.width, argb->w) << pf.file;
    ASSERT_EQ(im.height, argb->h) << pf.file;
    long differ = 0;
    for (int y = 0; y < argb->h; ++y) {
      // The pitch is in bytes and may be more than four times the width, so the row's start is
      // found by byte before the cast to pixels.
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                 static_cast<std::size_t>(y) * argb->pitch);
      for (int x = 0; x < argb->w; ++x) differ += (row[x] | 0xFF000000u) != im.at(x, y);
    }
    SDL_FreeSurface(argb);
    EXPECT_EQ(differ, 0) << pf.file;
  }
}
#endif

std::string bytes_of(const fs::path& p) { return read_file(p); }

// Rewrites the size in the frame header (SOF0 or SOF2), nothing else.
std::string with_size(std::string jpeg, int width, int height) {
  // Starts after the two bytes of the start marker, and the bound keeps i + 8 inside the file.
  // From the marker at i come two bytes of length and one of precision, then height at i + 5 and
  // width at i + 7, high byte first: 4097 is written as 0x10, 0x01.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    // Where char is signed, a raw 0xFF byte would compare as -1 and no marker would be found.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(jpeg[k]); };
    if (b(i) == 0xFF && (b(i + 1) == 0xC0 || b(i + 1) == 0xC2)) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 255);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 255);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::string changed_bytes(std::string jpeg, unsigned seed, int count) {
  // The standard fixes this generator's output, so a seed damages the same bytes in each run.
  std::mt19937 rng(seed);
  // Past the headers, in the picture data.
  for (int i = 0; i < count; ++i) {
    // Needs more than 1000 bytes, or the remainder has no valid range. The right side is evaluated
    // first, so each round draws the new value and then its position. Positions can repeat, so
    // count is an upper limit on the bytes changed.
    jpeg[1000 + rng() % (jpeg.size() - 1000)] = static_cast<char>(rng());
  }
  return jpeg;
}

// A real JPEG of any size, made by the library's own compressor.
std::string compressed(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null and no flags the library allocates the buffer itself, hence tjFree below. The 0
  // after width means rows are packed without padding.
  const int rc =
      tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 75, 0);
  // Copied before the buffer is freed. An empty string stands for a failed compression, which the
  // caller asserts against.
  std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

struct BadCase {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to. The bytes are made when
  // the test runs, so neko1.jpg is not read while the table is being set up.
  std::string (*make)();  // the file's bytes
  // Looked for anywhere in the message, so a row may give just the start of a cause and leave the
  // library's own wording open.
  const char* cause;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string neko1() { return bytes_of(kRunDir / "neko1.jpg"); }

// Rows with 4097 are one past the limit on one side only. At 65535 libjpeg's own maximum of 65500
// is exceeded, so the header itself fails before the 4096 limit is compared. The png row passes a
// length of 16 because its bytes include zeros, which would end a plain literal early.
const BadCase kBad[] = {
    {"first_1000_bytes", [] { return neko1().substr(0, 1000); },
     "damaged JPEG data (Premature end of JPEG file)"},
    {"last_half_missing",
     [] {
       const auto j = neko1();
       return j.substr(0, j.size() / 2);
     },
     "damaged JPEG data"},
    {"end_marker_missing",
     [] {
       const auto j = neko1();
       // The last two bytes are the end marker, so the picture data itself is still complete here.
       return j.substr(0, j.size() - 2);
     },
     "damaged JPEG data"},
    {"200_changed_bytes_a", [] { return changed_bytes(neko1(), 1, 200); }, "damaged JPEG data"},
    {"200_changed_bytes_b", [] { return changed_bytes(neko1(), 2, 200); }, "damaged JPEG data"},
    {"200_changed_bytes_c", [] { return changed_bytes(neko1(), 3, 200); }, "damaged JPEG data"},
    {"stray_bytes_before_a_marker",
     [] {
       auto j = neko1();
       return j.insert(j.size() - 2, "junk");
     },
     "damaged JPEG data (Corrupt JPEG data: "},
    {"header_says_20000_x_20000", [] { return with_size(neko1(), 20000, 20000); },
     "20000 x 20000 pixels is larger than the 4096 x 4096 a picture may have"},
    {"header_says_4097_wide", [] { return with_size(neko1(), 4097, 16); },
     "4097 x 16 pixels is larger than"},
    {"header_says_4097_high", [] { return with_size(neko1(), 16, 4097); },
     "16 x 4097 pixels is larger than"},
    {"header_says_65535_x_65535", [] { return with_size(neko1(), 65535, 65535); },
     "cannot read the JPEG header"},
    {"empty", [] { return std::string(); }, "the file is empty"},
    {"text", [] { return std::string("this is not a picture"); },
     "cannot read the JPEG header (Not a JPEG file"},
    {"png", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     "cannot read the JPEG header (Not a JPEG file"},
    {"only_the_start_marker", [] { return std::string("\xFF\xD8", 2); },
     "the file holds no picture"},
    {"tables_without_a_picture", [] { return std::string("\xFF\xD8\xFF\xD9", 4); },
     "the file holds no picture"},
};

class BadPicture : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPicture, IsRefusedNamingTheFileAndTheCause) {
  TempDir dir;
  write_file("neko1.jpg", GetParam().make());
  auto source = ui::make_picture_source();
  try {
    const ui::Image32 im = source->load("neko1.jpg");
    // Reached only if nothing was thrown; the size shows what the damaged file was taken for.
    FAIL() << "decoded to " << im.width << " x " << im.height;
  } catch (const ui::PictureError& e) {
    const std::string what = e.what();
    // rfind from position 0 can match only at the start, so the message must begin with the file's
    // name.
    EXPECT_EQ(what.rfind("neko1.jpg: cannot load the picture: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().cause), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadPicture, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// What is in the file's place rather than a picture.
TEST(Pictures, MissingDirectoryAndHugeFilesAreRefused) {
  TempDir dir;
  auto source = ui::make_picture_source();
  // Turns the outcome into a string, so a load that wrongly succeeds fails the comparison as "no
  // error".
  auto error = [&](const char* file) {
    try {
      source->load(file);
    } catch (const ui::PictureError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Must come before anything is created: this name has to be absent from the directory.
  EXPECT_EQ(error("neko1.jpg"),
            "neko1.jpg: cannot load the picture: cannot open: No such file or directory");
  fs::create_directory("neko2.jpg");
  EXPECT_EQ(error("neko2.jpg"), "neko2.jpg: cannot load the picture: is a directory");
  // A sparse 40 MB file: refused by its size, before it is read whole.
  write_file("back.jpg", "");
  // 40 << 20 is 41,943,040 bytes, above the 33,554,432 of 32 MB. Extending the file this way
  // writes no data.
  ASSERT_EQ(::truncate("back.jpg", 40 << 20), 0);
  EXPECT_EQ(error("back.jpg"), "back.jpg: cannot load the picture: the file is larger than 32 MB");
}

TEST(Pictures, TheLargestSizeIsStillDecoded) {
  // 4096 itself is allowed, tried once as width and once as height. The other side is 8, so the
  // pictures stay small.
  for (const auto& [w, h] : {std::pair{4096, 8}, std::pair{8, 4096}}) {
    const std::string jpeg = compressed(w, h);
    ASSERT_FALSE(jpeg.empty());
    const ui::Image32 im = ui::jpeg::decode(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                            jpeg.size(), "big.jpg");
    EXPECT_EQ(im.width, w);
    EXPECT_EQ(im.height, h);
  }
}

TEST(Pictures, TheGamesPicturesLoad) {
  auto source = ui::make_picture_source();
  for (const auto& pf : ui::kPictureFiles) {
    const ui::Image32 im = source->load((kRunDir / pf.file).string());
    EXPECT_GT(im.width, 0) << pf.file;
    for (const ui::Pixel p : im.pixels) ASSERT_EQ(p >> 24, 0xFFu) << pf.file;
  }
}

}  // namespace
