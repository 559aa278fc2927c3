/*
 * Translates SDL key symbols and modifier flags into the key codes and shift bits used by the
 * game's events.
 */
#include "platform/sdl/keys.h"

#include "ui/events.h"

namespace ui::sdl {

// Left and right modifiers share one code, and 0 means a key with no code here.
std::uint16_t key_code(const SDL_Keysym& k) {
  const SDL_Keycode s = k.sym;
  if (s == SDLK_RETURN || s == SDLK_KP_ENTER) return kKeyEnter;
  if (s == SDLK_SPACE) return kKeySpace;
  // Letters give their capital's code whatever Shift says: SDLK_c becomes 'A' + 2 = 67.
  if (s >= SDLK_a && s <= SDLK_z) return static_cast<std::uint16_t>('A' + (s - SDLK_a));
  if (s >= SDLK_0 && s <= SDLK_9) return static_cast<std::uint16_t>(s);
  switch (s) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_ESCAPE: return 27;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    default: return 0;
  }
}

// Either side's key counts, and the bits combine.
unsigned shift_state(const SDL_Keysym& k) {
  unsigned s = kShiftNone;
  if (k.mod & KMOD_SHIFT) s |= kShift;
  if (k.mod & KMOD_CTRL) s |= kCtrl;
  if (k.mod & KMOD_ALT) s |= kAlt;
  return s;
}

}  // namespace ui::sdl
