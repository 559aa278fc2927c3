#include "platform/win32/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "os/win32_text.h"
#include "text/messages.h"

namespace ui::win32 {

namespace {

// The common failures of COM and its codecs, known by their names: in
// another language than English a number alone would tell a player nothing.
constexpr msg::Cause kResults[] = {
    {static_cast<long>(E_FAIL), MSG_NOOP("Unspecified error"), "E_FAIL"},
    {static_cast<long>(E_ABORT), nullptr, "E_ABORT"},
    {static_cast<long>(E_INVALIDARG), nullptr, "E_INVALIDARG"},
    {static_cast<long>(E_NOTIMPL), nullptr, "E_NOTIMPL"},
    {static_cast<long>(E_NOINTERFACE), nullptr, "E_NOINTERFACE"},
    {static_cast<long>(E_POINTER), nullptr, "E_POINTER"},
    {static_cast<long>(E_UNEXPECTED), nullptr, "E_UNEXPECTED"},
    {static_cast<long>(REGDB_E_CLASSNOTREG), nullptr, "REGDB_E_CLASSNOTREG"},
    {static_cast<long>(CO_E_NOTINITIALIZED), nullptr, "CO_E_NOTINITIALIZED"},
};

}  // namespace

std::string hresult_text(long hr) {
  // A Win32 error wrapped in an HRESULT reads best as the error itself.
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(hr))
                                                            : static_cast<DWORD>(hr);
  // A system text in the user's language would be glued to the game's
  // words in another: in English the system's English text, else the
  // game's own words for the common errors, else the number.
  if (!msg::language().empty()) {
    for (const msg::Cause& c : kResults) {
      if (c.code == hr) return msg::cause_text(hr, kResults, std::size(kResults));
    }
    // A Win32 error, wrapped or as it is (a plain error code is no failure HRESULT).
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 || hr >= 0) return os::win32::system_message(code);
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
