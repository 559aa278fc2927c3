// SDL's keys as the round logic knows them: Windows virtual-key codes.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace ui::sdl {

std::uint16_t key_code(const SDL_Keysym& k);
unsigned shift_state(const SDL_Keysym& k);

}  // namespace ui::sdl
