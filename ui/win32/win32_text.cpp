#include "ui/win32/win32_text.h"

#include <windows.h>

namespace ui::win32 {

std::string hresult_text(long hr) {
  // A Win32 error wrapped in an HRESULT reads best as the error itself.
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(hr))
                                                            : static_cast<DWORD>(hr);
  return os::win32::system_message(code);
}

}  // namespace ui::win32
