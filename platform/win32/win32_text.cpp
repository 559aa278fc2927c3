#include "platform/win32/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "os/win32_text.h"
#include "text/messages.h"

namespace ui::win32 {

std::string hresult_text(long hr) {
  // A Win32 error wrapped in an HRESULT reads best as the error itself.
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(hr))
                                                            : static_cast<DWORD>(hr);
  // A system text in the user's language would be glued to the game's
  // words in another: in English the system's English text, else the
  // game's own words for the common errors, else the number.
  if (!msg::language().empty()) {
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 || HRESULT_FACILITY(hr) == 0) {
      return os::win32::system_message(code);
    }
    char number[32];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
    return msg::tr("Windows error {number}", {{"number", number}});
  }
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
