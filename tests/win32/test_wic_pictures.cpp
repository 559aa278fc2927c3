// The picture decoder: exact pixels from a lossless file, the size limit
// read from the header, and errors that name the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/win32/wic_pictures.h"
#include "platform/win32/win32_text.h"
#include "text/messages.h"

namespace {

using testing_fakes::TempDir;
using testing_fakes::write_file;

// Builds small bitmap files byte by byte, writes them to a temporary directory and loads them
// through WicPictures. Making the files here means the tests know each pixel and can choose the
// header's size or cut the data short. bmp() produces the bytes using put16() and put32(), and
// error_of() turns a failed load into its message, so a test can compare either pixels or text.
struct Rgb {
  unsigned r, g, b;
};

// Low byte first, as the bitmap format stores its numbers: 0x0102 becomes the bytes 02 01.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A 24-bit Windows bitmap, rows bottom-up and padded to four bytes.
std::string bmp(int w, int h, const std::vector<Rgb>& pixels) {
  // Rounds a row up to a multiple of four bytes by integer division: three pixels take 9 bytes,
  // and (9 + 3) / 4 * 4 gives 12.
  const int row_bytes = (w * 3 + 3) / 4 * 4;
  std::string s = "BM";
  // 54 is the 14-byte file header plus the 40-byte information header, which is also where the
  // pixels begin. A 3 x 2 picture makes a file of 54 + 12 * 2 = 78 bytes.
  put32(s, 54 + row_bytes * h);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, static_cast<std::uint32_t>(w));
  put32(s, static_cast<std::uint32_t>(h));
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, static_cast<std::uint32_t>(row_bytes * h));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  // A positive height in the header means the bottom row is stored first, while `pixels` is listed
  // from the top.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      // An empty list paints the whole picture in one colour; otherwise the list must hold w * h
      // entries, as the index is not checked.
      const Rgb p = pixels.empty() ? Rgb{200, 100, 50} : pixels[y * w + x];
      row += static_cast<char>(p.b);
      row += static_cast<char>(p.g);
      row += static_cast<char>(p.r);
    }
    // Pads with zero bytes to the full row size; without this each following row would be read
    // from the wrong offset.
    row.resize(row_bytes, '\0');
    s += row;
  }
  return s;
}

// An empty result means the picture loaded. Exceptions other than ui::PictureError pass through
// and fail the test.
std::string error_of(const std::string& file) {
  ui::win32::WicPictures pictures;
  try {
    pictures.load(file);
  } catch (const ui::PictureError& e) {
    return e.what();
  }
  return "";
}

TEST(WicPictures, DecodesEveryPixelExactly) {
  TempDir dir;
  write_file(
      "p.bmp",
      bmp(3, 2,
          {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}, {254, 253, 252}, {128, 64, 32}}));
  ui::win32::WicPictures pictures;
  const ui::Image32 image = pictures.load("p.bmp");
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  // Pixels are 0xAARRGGBB from the top row down, with alpha filled in as opaque: {1, 2, 3} becomes
  // 0xFF010203.
  const std::vector<ui::Pixel> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                           0xFF010203, 0xFFFEFDFC, 0xFF804020};
  EXPECT_EQ(image.pixels, expected);
}

struct Size {
  const char* name;
  int w, h;
  bool loads;
};
// Both sides of the limit on each axis. The other dimension is 1 to keep the files small: 4097 x 1
// needs only 54 + 12292 bytes.
constexpr Size kSizes[] = {
    {"wide_at_the_limit", 4096, 1, true},
    {"tall_at_the_limit", 1, 4096, true},
    {"one_too_wide", 4097, 1, false},
    {"one_too_tall", 1, 4097, false},
};

class PictureSize : public ::testing::TestWithParam<Size> {};

TEST_P(PictureSize, IsCheckedFromTheHeader) {
  TempDir dir;
  const Size& s = GetParam();
  write_file("big.bmp", bmp(s.w, s.h, {}));
  const std::string e = error_of("big.bmp");
  if (s.loads) {
    EXPECT_EQ(e, "");
  } else {
    EXPECT_EQ(e, "big.bmp: cannot load the picture: it is " + std::to_string(s.w) + " x " +
                     std::to_string(s.h) + " pixels, larger than 4096 x 4096");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// What a player reads, and what to do: a fresh copy of the game's files.
TEST(WicPictures, AMissingFileIsNamedWithWhereToGetItBack) {
  TempDir dir;
  EXPECT_EQ(error_of("back.jpg"),
            "back.jpg: cannot load the picture: the file is missing. Extract the game's zip "
            "again, or install it again");
}

TEST(WicPictures, AFileThatIsNoPictureIsNamedWithWhereToGetItBack) {
  TempDir dir;
  write_file("back.jpg", "this is not a picture");
  EXPECT_EQ(error_of("back.jpg"),
            "back.jpg: cannot load the picture: not a picture in a format Windows can decode. "
            "Extract the game's zip again, or install it again");
}

TEST(WicPictures, ATruncatedPictureIsAnErrorNotACrash) {
  TempDir dir;
  std::string b = bmp(64, 64, {});
  // Both headers survive and still promise 64 x 64, but only 100 bytes of pixels remain, not even
  // one 192-byte row.
  b.resize(54 + 100);
  write_file("cut.bmp", b);
  const std::string e = error_of("cut.bmp");
  // Some decoders fill the missing rows instead; either is fine, a crash is not.
  if (!e.empty()) {
    EXPECT_EQ(e.rfind("cut.bmp: cannot load the picture: ", 0), 0u) << e;
  }
}

// A failure told in Japanese is never a bare number: the common ones in
// words or by name, any other as the Windows error it is.
TEST(HresultText, InJapaneseIsWordsANameOrTheWindowsError) {
  msg::set_language("ja_JP.UTF-8");
  const struct {
    long hr;
    const char* text;
  } cases[] = {
      {static_cast<long>(E_FAIL), "原因の分からないエラー"},
      {static_cast<long>(E_NOTIMPL), "E_NOTIMPL"},
      {static_cast<long>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
       "指定されたファイルが見つかりません"},
      {static_cast<long>(0x88982F50), "Windows のエラー 0x88982F50"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::win32::hresult_text(c.hr), c.text) << c.hr;
  msg::set_language("");
}

}  // namespace
