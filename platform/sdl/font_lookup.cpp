/*
 * Picks the font file for the labels by asking fontconfig. find_label_font tries its preferred
 * families in order through find_family, then takes what find_any_japanese_mincho turns up, and
 * throws if that is empty too. Both searches end in face_of, which copies the file name and face
 * index out of fontconfig's pattern.
 */
#include "platform/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <stdexcept>

#include "text/messages.h"

namespace ui::sdl {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* u8(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// A font can carry several family names, often one per language, so each is compared, ignoring
// case, until fontconfig has no more.
bool has_family(FcPattern* font, const std::string& family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, u8(family.c_str())) == 0) return true;
  }
  return false;
}

// Without a file there is no face to load. A missing index leaves 0, the first face in the file.
// The strings belong to the pattern, so they are copied before it is destroyed.
std::optional<FontFace> face_of(FcPattern* font, const std::string& family) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return FontFace{family, reinterpret_cast<const char*>(file), index};
}

bool names_mincho(const std::string& family) {
  return family.find("Mincho") != std::string::npos || family.find("mincho") != std::string::npos ||
         family.find("明朝") != std::string::npos;
}

}  // namespace

std::optional<FontFace> find_family(const std::string& family) {
  if (!FcInit()) return std::nullopt;
  // Ask for the regular face: the labels get synthetic bold, which is what
  // these faces were drawn bold with.
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, u8(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  // Both substitutions have to come before FcFontMatch, which expects a pattern completed by the
  // configuration's rules and the defaults.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern font(FcFontMatch(nullptr, pattern.get(), &result));
  if (!font || !has_family(font.get(), family)) return std::nullopt;
  return face_of(font.get(), family);
}

std::optional<FontFace> find_any_japanese_mincho() {
  if (!FcInit()) return std::nullopt;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_LANG, u8("ja"));
  // The listed fonts carry only the properties named here, so anything more that face_of reads has
  // to be added. The null ends the argument list.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr), &FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
  if (!fonts) return std::nullopt;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
         ++k) {
      const std::string name = reinterpret_cast<const char*>(family);
      // The first match in fontconfig's own order wins, and the name that matched becomes the
      // face's family.
      if (names_mincho(name)) return face_of(fonts->fonts[i], name);
    }
  }
  return std::nullopt;
}

FontFace find_label_font() {
  // The first two are the Japanese and English names of one font, which a system may list under
  // either.
  for (const char* family : {"ＭＳ Ｐ明朝", "MS PMincho", "IPAPMincho"}) {
    if (auto face = find_family(family)) return *face;
  }
  if (auto face = find_any_japanese_mincho()) return *face;
  throw std::runtime_error(
      msg::tr("no Japanese Mincho font found (install the fonts-ipafont-mincho package)"));
}

}  // namespace ui::sdl
