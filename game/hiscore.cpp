#include "game/hiscore.h"

#include <cstdio>

#include "os/os.h"

namespace game {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the first item counts; a few KB is far more than any score needs.
constexpr std::size_t kReadLimit = 4096;
// How much of a bad item an error message quotes.
constexpr std::size_t kExcerptChars = 40;

// The length of the well-formed UTF-8 character at s[i], 0 if there is none.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  // The lead byte gives the length, its payload bits and the least code
  // point that length may carry (shorter forms are not UTF-8).
  struct Lead {
    unsigned char low, high;
    std::size_t n;
    unsigned mask, least;
  };
  static constexpr Lead kLeads[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  const Lead* lead = nullptr;
  for (const Lead& l : kLeads)
    if (b >= l.low && b <= l.high) lead = &l;
  if (!lead) return 0;
  const std::size_t n = lead->n;
  const unsigned min = lead->least;
  unsigned cp = b & lead->mask;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls are escaped too
  return n;
}

// A bad item as a message may show it: quoted, at most kExcerptChars
// characters, control bytes, NULs and broken UTF-8 as \xNN; a longer item
// ends in "..." and says its size.
std::string excerpt(const std::string& item, bool with_size = true) {
  std::string out = "\"";
  std::size_t i = 0;
  for (std::size_t chars = 0; i < item.size() && chars < kExcerptChars; ++chars) {
    const char c = item[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++i;
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
      ++i;
    } else if (const std::size_t n = utf8_length(item, i)) {
      out.append(item, i, n);
      i += n;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
      ++i;
    }
  }
  if (i < item.size()) {
    out += "...\"";
    return with_size ? out + " (" + std::to_string(item.size()) + " bytes)" : out;
  }
  return out + "\"";
}

}  // namespace

Score parse_hiscore(const std::string& text, const std::string& what, bool cut) {
  std::size_t i = 0;
  while (i < text.size() && (is_blank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i == text.size()) {
    if (cut) {
      throw HiscoreError(what + ": no number in the first " + std::to_string(text.size()) +
                         " bytes");
    }
    throw HiscoreError(what + ": the file holds no number");
  }
  std::size_t end = i;
  while (end < text.size() && !ends_item(text[end])) ++end;
  const std::string item = text.substr(i, end - i);
  if (cut && end == text.size()) {
    throw HiscoreError(what + ": the first item " + excerpt(item, false) +
                       " does not end within the first " + std::to_string(text.size()) + " bytes");
  }

  // One sign at most, then digits only. "-0" is zero, so it is let through
  // like "+0"; any other minus is a score below 0, which no round can make.
  std::size_t d = 0;
  const bool minus = item[0] == '-';
  if (item[0] == '+' || minus) d = 1;
  if (d == item.size()) throw HiscoreError(what + ": " + excerpt(item) + " is not a whole number");
  std::int64_t value = 0;
  bool too_large = false;
  for (std::size_t k = d; k < item.size(); ++k) {
    if (!is_digit(item[k])) {
      throw HiscoreError(what + ": " + excerpt(item) + " is not a whole number");
    }
    if (!too_large) {
      value = value * 10 + (item[k] - '0');
      too_large = value > INT32_MAX;
    }
  }
  if (minus && value != 0) {
    throw HiscoreError(what + ": " + excerpt(item) +
                       " is below 0; the best score is a whole number from 0 up");
  }
  if (too_large) throw HiscoreError(what + ": the number " + excerpt(item) + " is too large");
  return static_cast<Score>(value);
}

Score read_hiscore(const std::string& path) {
  try {
    // One byte past the limit tells an item cut off by it from one that
    // ends there.
    const std::string text = os::read_prefix(path, kReadLimit + 1);
    return parse_hiscore(text, path, text.size() > kReadLimit);
  } catch (const os::Error& e) {
    throw HiscoreError(std::string(e.what()) + " (the high-score file)");
  }
}

void save_hiscore(Score score, const std::string& path) {
  try {
    os::replace_file(path, std::to_string(score) + "\n");
  } catch (const os::Error& e) {
    throw HiscoreError(std::string("cannot save the high score: ") + e.what());
  }
}

}  // namespace game
