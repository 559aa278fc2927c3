#include "text/quote.h"

#include <cstdio>

#include "text/messages.h"

namespace msg {
namespace {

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

}  // namespace

std::string quote(const std::string& item, bool with_size) {
  std::string out = "\"";
  std::size_t i = 0;
  for (std::size_t chars = 0; i < item.size() && chars < kQuoteChars; ++chars) {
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
    if (!with_size) return out;
    return msg::tr("{item} ({size} bytes)", {{"item", out}, {"size", std::to_string(item.size())}});
  }
  return out + "\"";
}

}  // namespace msg
