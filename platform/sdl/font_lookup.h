// Finding the labels' Japanese Mincho face with fontconfig.
#pragma once

#include <optional>
#include <string>

namespace ui::sdl {

struct FontFace {
  std::string family;
  std::string file;
  int index = 0;
};

// The face of exactly this family, if the system has it. fontconfig answers
// every query with some font, so the family it gives back is checked.
std::optional<FontFace> find_family(const std::string& family);

// Any face covering Japanese whose family names it a Mincho.
std::optional<FontFace> find_any_japanese_mincho();

// The labels' face: MS PMincho, then IPAPMincho, then any Japanese Mincho.
// Throws std::runtime_error when the system has no Japanese Mincho at all.
FontFace find_label_font();

}  // namespace ui::sdl
