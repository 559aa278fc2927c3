// The icon as Windows reads it, from the .ico the build writes and from the
// program's own resources: at 16, 20, 24 and 32 px, drawn over two backgrounds,
// every pixel must be the hand-drawn XPM's colour, or the background where
// the XPM is transparent; every size Windows asks for is there. And the
// program file's other resources: its manifest, its version information and
// the labels' font.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/icon/quarnel-16.xpm"
#include "assets/icon/quarnel-20.xpm"
#include "assets/icon/quarnel-24.xpm"
#include "os/os.h"
#include "platform/win32/gdi_dib.h"
#include "platform/win32/win32_text.h"
#include "ui/icon.h"

namespace {

using ui::Pixel;

// Resolves a path against the folder holding the test program, not the current directory, so the
// tests run from anywhere. Forward slashes become backslashes before widening for the W calls.
std::wstring beside_tests(const std::string& relative) {
  std::string path = os::program_dir() + "\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return ui::win32::widen(path);
}

// A macro because the row count comes from the array's own size; passed to a function, the array
// would decay to a pointer and sizeof would no longer give it.
#define QUARNEL_XPM(name) ui::parse_xpm(name, static_cast<int>(sizeof name / sizeof *name))
// The hand-drawn sizes.
ui::Image32 xpm_of_size(int size) {
  switch (size) {
    case 16: return QUARNEL_XPM(quarnel_icon_16_xpm);
    case 20: return QUARNEL_XPM(quarnel_icon_20_xpm);
    case 24: return QUARNEL_XPM(quarnel_icon_24_xpm);
    // 32 px lands here, and so would any size not listed above, so a new size needs its own case.
    default: return ui::window_icon();
  }
}
#undef QUARNEL_XPM

// Pixels of `icon` drawn on `background` that are not what the XPM says.
int wrong_pixels(HICON icon, Pixel background, const ui::Image32& xpm) {
  const int n = xpm.width;
  ui::win32::Dib dib(n, n);
  dib.load(ui::Image32(n, n, background));
  // A failed draw returns -1, which no pixel count can equal, so a caller expecting 0 fails on it
  // too.
  if (!::DrawIconEx(dib.dc(), 0, 0, icon, n, n, 0, nullptr, DI_NORMAL)) return -1;
  ui::Image32 shot(n, n);
  dib.store(shot);
  int wrong = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const Pixel p = xpm.at(x, y);
      // The top byte is alpha. Zero means the background must show through; any other value is
      // expected fully opaque, so 0x00xxxxxx gives the background and 0x80123456 gives 0xFF123456.
      const Pixel want = (p >> 24) == 0 ? background : (p | 0xFF000000u);
      wrong += shot.at(x, y) != want;
    }
  return wrong;
}

// The ASSERTs leave only this helper, not the test calling it, so callers still check for null
// before destroying the icon, which stays theirs.
void expect_the_xpm(HICON icon, int size) {
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo hands over new bitmaps that must be deleted here. A monochrome icon has no colour
  // bitmap, hence the check before deleting that one.
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAP bm{};
  ::GetObjectW(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, size);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  const ui::Image32 xpm = xpm_of_size(size);
  EXPECT_EQ(wrong_pixels(icon, ui::kWhite, xpm), 0) << size << " px";
  // The second background catches what white hides: a transparent pixel drawn as solid white
  // passes the first check but not this one.
  EXPECT_EQ(wrong_pixels(icon, ui::rgb(12, 34, 56), xpm), 0) << size << " px";
}

TEST(Icon, TheIcoFileHasTheHandDrawnSizes) {
  for (int size : {16, 20, 24, 32}) {
    // Loaded without LR_SHARED, so each icon must be destroyed. LoadImage may stretch another size
    // to the one asked for, so the pixel comparison, not the width, shows that the drawn size is
    // there.
    HICON icon = static_cast<HICON>(::LoadImageW(nullptr, beside_tests("quarnel.ico").c_str(),
                                                 IMAGE_ICON, size, size, LR_LOADFROMFILE));
    expect_the_xpm(icon, size);
    if (icon) ::DestroyIcon(icon);
  }
}

TEST(Icon, TheProgramCarriesItAsItsFirstIcon) {
  // Mapped as data: resources can be read, but none of the program's code runs.
  HMODULE program = ::LoadLibraryExW(beside_tests(QUARNEL_PROGRAM_FROM_TESTS).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << "no " << QUARNEL_PROGRAM_FROM_TESTS;
  // The icon group with the lowest id is the one a file manager shows.
  EXPECT_NE(::FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  for (int size : {16, 20, 24, 32}) {
    HICON icon = static_cast<HICON>(
        ::LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    expect_the_xpm(icon, size);
    if (icon) ::DestroyIcon(icon);
  }
  // The group lists each size a screen's scale asks for, 32-bit: 100 % to
  // 200 % of the small and the large icon, and 256 for Explorer's views.
  HRSRC group = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* dir =
      static_cast<const unsigned char*>(::LockResource(::LoadResource(program, group)));
  ASSERT_NE(dir, nullptr);
  // The group starts with three 16-bit little-endian words, the third being the count: bytes 8 and
  // 0 give 8.
  const int count = dir[4] | dir[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    // Entries are 14 bytes here, not the 16 of an .ico file, since they end in a 16-bit resource
    // id instead of a file offset. The second starts at byte 20.
    const unsigned char* entry = dir + 6 + 14 * i;  // GRPICONDIRENTRY
    // The width is one byte, which cannot hold 256; the format writes that as 0.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits a pixel at " << sizes.back() << " px";
  }
  // Comparing whole vectors also fixes the order and rules out extra or repeated sizes.
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  ::FreeLibrary(program);
}

class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = ::LoadLibraryExW(beside_tests(QUARNEL_PROGRAM_FROM_TESTS).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program_, nullptr) << "no " << QUARNEL_PROGRAM_FROM_TESTS;
  }
  void TearDown() override {
    // TearDown runs even when SetUp's ASSERT has failed, so the handle may still be null.
    if (program_) ::FreeLibrary(program_);
  }
  // Returns a copy of the raw bytes, embedded NULs included, that doesn't depend on the module
  // staying loaded. A missing resource gives an empty string, which the tests check first.
  std::string resource(LPCWSTR type, int id) const {
    HRSRC found = ::FindResourceW(program_, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(program_, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char*>(data), ::SizeofResource(program_, found))
                : std::string();
  }
  HMODULE program_ = nullptr;
};

TEST_F(ProgramFile, DeclaresPerMonitorV2AwarenessAndWindows10And11) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24), 1);
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true/pm<"), std::string::npos) << manifest;
  // Windows 10 and 11 share this one supportedOS id.
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

TEST_F(ProgramFile, SaysItsNameVersionAndAuthorsAsPropertiesShowThem) {
  const std::string block = resource(MAKEINTRESOURCEW(16), 1);
  ASSERT_FALSE(block.empty()) << "no version information";
  // VerQueryValueW returns pointers into this buffer, so it must outlive every query below.
  std::vector<char> copy(block.begin(), block.end());
  auto value = [&](const wchar_t* name) {
    // The strings sit under a table named by language and code page in hex; a table with another
    // name isn't found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* text = nullptr;
    UINT length = 0;
    // A missing entry becomes an empty string, so the comparisons below fail normally instead of
    // reading a null pointer.
    if (!::VerQueryValueW(copy.data(), query.c_str(), &text, &length) || !text)
      return std::string();
    return ui::win32::utf8(static_cast<const wchar_t*>(text));
  };
  EXPECT_EQ(value(L"ProductName"), "Quarnel");
  EXPECT_EQ(value(L"ProductVersion"), QUARNEL_VERSION);
  EXPECT_EQ(value(L"FileVersion"), QUARNEL_VERSION);
  EXPECT_EQ(value(L"LegalCopyright"), "© 2026 The Quarnel authors");
  EXPECT_FALSE(value(L"FileDescription").empty());
  void* fixed = nullptr;
  UINT length = 0;
  // The root query gives the fixed binary block rather than a string.
  ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(ProgramFile, CarriesTheRenamedLabelFont) {
  const std::string font = resource(MAKEINTRESOURCEW(10), 2);
  ASSERT_GT(font.size(), 1000u);
  // The length is given because the tag begins with a NUL, where a plain C string would end. The
  // size check above ensures four bytes to compare.
  EXPECT_EQ(font.compare(0, 4, std::string("\0\1\0\0", 4)), 0) << "not a TrueType font";
  EXPECT_NE(font.find("QuarnelLabelsMincho"), std::string::npos);
  EXPECT_EQ(font.find("IPA"), std::string::npos) << "the original's name is still in it";
}

}  // namespace
