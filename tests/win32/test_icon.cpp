// The icon as Windows reads it, from the .ico the build writes and from the
// program's own resources: drawn over two backgrounds, every pixel must be
// the XPM's colour, or the background where the XPM is transparent. And the
// program file's other resources: its manifest, its version information and
// the labels' font.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "platform/win32/gdi_dib.h"
#include "platform/win32/win32_text.h"
#include "ui/icon.h"

namespace {

using ui::Pixel;

std::wstring beside_tests(const std::string& relative) {
  std::string path = os::program_dir() + "\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return ui::win32::widen(path);
}

// Pixels of `icon` drawn on `background` that are not what the XPM says.
int wrong_pixels(HICON icon, Pixel background) {
  ui::win32::Dib dib(32, 32);
  dib.load(ui::Image32(32, 32, background));
  if (!::DrawIconEx(dib.dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL)) return -1;
  ui::Image32 shot(32, 32);
  dib.store(shot);
  const ui::Image32 xpm = ui::window_icon();
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const Pixel p = xpm.at(x, y);
      const Pixel want = (p >> 24) == 0 ? background : (p | 0xFF000000u);
      wrong += shot.at(x, y) != want;
    }
  return wrong;
}

void expect_the_xpm(HICON icon) {
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAP bm{};
  ::GetObjectW(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  EXPECT_EQ(wrong_pixels(icon, ui::kWhite), 0);
  EXPECT_EQ(wrong_pixels(icon, ui::rgb(12, 34, 56)), 0);
}

TEST(Icon, TheIcoFileIsTheXpm) {
  HICON icon = static_cast<HICON>(::LoadImageW(nullptr, beside_tests("quarnel.ico").c_str(),
                                               IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
  expect_the_xpm(icon);
  if (icon) ::DestroyIcon(icon);
}

TEST(Icon, TheProgramCarriesItAsItsFirstIcon) {
  HMODULE program = ::LoadLibraryExW(beside_tests(QUARNEL_PROGRAM_FROM_TESTS).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << "no " << QUARNEL_PROGRAM_FROM_TESTS;
  // The icon group with the lowest id is the one a file manager shows.
  EXPECT_NE(::FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  HICON icon = static_cast<HICON>(
      ::LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  expect_the_xpm(icon);
  if (icon) ::DestroyIcon(icon);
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
    if (program_) ::FreeLibrary(program_);
  }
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
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

TEST_F(ProgramFile, SaysItsNameVersionAndAuthorsAsPropertiesShowThem) {
  const std::string block = resource(MAKEINTRESOURCEW(16), 1);
  ASSERT_FALSE(block.empty()) << "no version information";
  std::vector<char> copy(block.begin(), block.end());
  auto value = [&](const wchar_t* name) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* text = nullptr;
    UINT length = 0;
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
  ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(ProgramFile, CarriesTheRenamedLabelFont) {
  const std::string font = resource(MAKEINTRESOURCEW(10), 2);
  ASSERT_GT(font.size(), 1000u);
  EXPECT_EQ(font.compare(0, 4, std::string("\0\1\0\0", 4)), 0) << "not a TrueType font";
  EXPECT_NE(font.find("QuarnelLabelsMincho"), std::string::npos);
  EXPECT_EQ(font.find("IPA"), std::string::npos) << "the original's name is still in it";
}

}  // namespace
