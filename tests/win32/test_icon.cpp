// The icon as Windows reads it, from the .ico the build writes and from the
// program's own resources: drawn over two backgrounds, every pixel must be
// the XPM's colour, or the background where the XPM is transparent.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/os.h"
#include "ui/icon.h"
#include "ui/win32/gdi_dib.h"
#include "ui/win32/win32_text.h"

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

}  // namespace
