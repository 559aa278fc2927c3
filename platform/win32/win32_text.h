// What a failed Windows call's HRESULT means; the text conversions live in
// the OS layer.
#pragma once

#include <string>

#include "os/win32_text.h"

namespace ui::win32 {

using os::win32::ansi;
using os::win32::utf8;
using os::win32::widen;

// What a failed call's HRESULT or error code means, in words.
std::string hresult_text(long hr);

}  // namespace ui::win32
