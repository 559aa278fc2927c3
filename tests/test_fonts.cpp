/*
 * Checks the font lookup against the fonts installed on the machine: a missing family gives no
 * value, and the label font is an existing Mincho file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sdl/font_lookup.h"

namespace {

TEST(Fonts, AFamilyTheSystemLacksIsNotFakedByFontconfigsNearestMatch) {
  EXPECT_FALSE(ui::sdl::find_family("Quarnel No Such Family").has_value());
}

TEST(Fonts, LabelFontIsAJapaneseMinchoFile) {
  const ui::sdl::FontFace face = ui::sdl::find_label_font();
  EXPECT_TRUE(std::filesystem::exists(face.file)) << face.file;
  // The family name may come back romanised or in Japanese, so either counts.
  const bool mincho = face.family.find("Mincho") != std::string::npos ||
                      face.family.find("明朝") != std::string::npos;
  EXPECT_TRUE(mincho) << face.family;
  // On a machine without MS PMincho, the installed IPA face is chosen.
  if (!ui::sdl::find_family("MS PMincho") && !ui::sdl::find_family("ＭＳ Ｐ明朝")) {
    EXPECT_EQ(face.family, "IPAPMincho");
  }
}

}  // namespace
