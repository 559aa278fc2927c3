#include "ui/win32/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace ui::win32 {

std::string hresult_text(long hr) {
  // A Win32 error wrapped in an HRESULT reads best as the error itself.
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(hr))
                                                            : static_cast<DWORD>(hr);
  // In English, as every other word of the game's messages: a system text
  // in the user's language would be glued to English words. Without the
  // English text on this system, the number.
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n ? std::wstring(text, n) : std::wstring();
  if (text) ::LocalFree(text);
  while (!w.empty() &&
         (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.' || w.back() == L' ')) {
    w.pop_back();
  }
  char number[32];
  std::snprintf(number, sizeof number, "Windows error 0x%08lX", static_cast<unsigned long>(hr));
  return w.empty() ? std::string(number) : utf8(w);
}

}  // namespace ui::win32
