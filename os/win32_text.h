// Text at the edge of the Windows API: the game's strings are UTF-8, the
// wide ("W") calls want UTF-16 and the old "A" calls the ANSI code page.
// Windows only; no Windows header here.
#pragma once

#include <string>

namespace os::win32 {

std::wstring widen(const std::string& utf8);
std::string utf8(const std::wstring& wide);
// The ANSI code page of the system; characters it lacks become '?'.
std::string ansi(const std::string& utf8);
// What a system error code means, in the game's words and language (its
// name for an uncommon one).
std::string system_message(unsigned long code);

}  // namespace os::win32
