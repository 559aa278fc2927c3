// The translations as data, written by tools/catalogue.py from po/*.po.
#pragma once

#include <cstddef>

namespace msg::catalogue {

struct Entry {
  const char* id;    // the English text
  const char* text;  // its translation
};

struct Language {
  const char* code;      // "ja": the .po file's name
  const Entry* entries;  // sorted by id, byte by byte
  std::size_t count;
};

extern const Language kLanguages[];
extern const std::size_t kLanguageCount;

}  // namespace msg::catalogue
