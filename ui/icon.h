// The window icon, drawn by hand as an XPM and compiled in.
#pragma once

#include "ui/image.h"

namespace ui {

// Alpha is 0 where the icon's mask is transparent, 0xFF elsewhere.
Image32 window_icon();

// Reads a one-character-per-pixel XPM; throws std::runtime_error on a
// malformed picture.
Image32 parse_xpm(const char* const* xpm, int lines);

}  // namespace ui
