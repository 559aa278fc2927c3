#include "game/hiscore.h"

#include <algorithm>

#include "os/os.h"
#include "text/messages.h"
#include "text/quote.h"

namespace game {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the first item counts; a few KB is far more than any score needs.
constexpr std::size_t kReadLimit = 4096;
// The mark Notepad puts first in "UTF-8 with BOM".
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

constexpr const char* kLittle = MSG_NOOP("UTF-16 (little-endian)");
constexpr const char* kBig = MSG_NOOP("UTF-16 (big-endian)");

// UTF-16 without its mark, by every other byte of its beginning being NUL
// (digits are ASCII); nothing when it is not.
const char* unmarked_utf16(const std::string& text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 64) & ~std::size_t{1};
  if (n < 2) return nullptr;
  bool odd_nul = true, even_nul = true, odd_any = false, even_any = false;
  for (std::size_t k = 0; k < n; ++k) {
    const bool nul = text[k] == '\0';
    (k % 2 ? odd_nul : even_nul) &= nul;
    (k % 2 ? odd_any : even_any) |= !nul;
  }
  if (odd_nul && even_any) return kLittle;
  if (even_nul && odd_any) return kBig;
  return nullptr;
}

void put_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 after its mark (what Notepad's "Unicode" and Windows PowerShell's
// `>` write) as UTF-8; a half of a pair alone becomes U+FFFD, and so does
// a last odd byte, unless the text is cut there.
std::string utf8_from_utf16(const std::string& text, bool big, bool cut) {
  auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(text[k]), b = static_cast<unsigned char>(text[k + 1]);
    return static_cast<std::uint32_t>(big ? a << 8 | b : b << 8 | a);
  };
  std::string out;
  std::size_t k = 2;
  for (; k + 1 < text.size(); k += 2) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u < 0xDC00 && k + 3 < text.size() && unit(k + 2) >= 0xDC00 &&
        unit(k + 2) < 0xE000) {
      put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 2) - 0xDC00));
      k += 2;
    } else {
      put_utf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  if (k < text.size() && !cut) put_utf8(out, 0xFFFD);
  return out;
}

// What a player can do about a bad file.
constexpr const char* kStartAgain = MSG_NOOP("To start again from 0, delete it or write 0 in it");
// Deleting a folder in the file's place is not what a player expects to do.
#ifdef _WIN32
constexpr const char* kNotAFolder = MSG_NOOP(
    "It must be a file: to start again from 0, move or rename that folder, and the game makes "
    "a new saitoku.dat holding 0");
#else
constexpr const char* kNotAFolder = MSG_NOOP(
    "It must be a file: to start again from 0, move or rename that folder and make a file of "
    "that name with 0 in it");
#endif
#ifdef _WIN32
constexpr const char* kPlainText = MSG_NOOP("in Notepad: Save As, Encoding UTF-8 or ANSI");
#else
constexpr const char* kPlainText = MSG_NOOP("UTF-8 or ASCII");
#endif
constexpr const char* kMakeIt = MSG_NOOP("To start from 0, make it with 0 in it");
constexpr const char* kSaveHint = MSG_NOOP(
    "The new best is not saved: see that the disk has room and the file and its folder may be "
    "written");

constexpr const char* kMakeHint = MSG_NOOP(
    "The game keeps its best score in this file: see that the disk has room and that the game's "
    "folder may be written (a folder of your own, such as Documents)");

// The file's one line.
std::string file_text(Score score) { return std::to_string(score) + "\n"; }

// An error and what to do about it, as one message.
std::string with_hint(const std::string& error, const char* hint) {
  return msg::tr("{error}. {hint}", {{"error", error}, {"hint", msg::tr(hint)}});
}

// The system's message names the file as it was opened; the player's names
// it in full.
std::string named(const std::string& message, const std::string& path, const std::string& full) {
  return message.rfind(path, 0) == 0 ? full + message.substr(path.size()) : message;
}

Score parse_text(const std::string& text, const std::string& what, bool cut, std::size_t size) {
  // Notepad's "UTF-8 with BOM" puts an invisible mark first: it is nothing.
  std::size_t i = text.rfind(kUtf8Bom, 0) == 0 ? sizeof kUtf8Bom - 1 : 0;
  while (i < text.size() && (is_blank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i == text.size()) {
    if (cut) {
      throw HiscoreError(msg::tr("{path}: no number in the first {size} bytes",
                                 {{"path", what}, {"size", std::to_string(size)}}));
    }
    throw HiscoreError(msg::tr("{path}: the file holds no number", {{"path", what}}));
  }
  std::size_t end = i;
  while (end < text.size() && !ends_item(text[end])) ++end;
  const std::string item = text.substr(i, end - i);
  if (cut && end == text.size()) {
    throw HiscoreError(msg::tr(
        "{path}: the first item {item} does not end within the first {size} bytes",
        {{"path", what}, {"item", msg::quote(item, false)}, {"size", std::to_string(size)}}));
  }

  // One sign at most, then digits only. "-0" is zero, so it is let through
  // like "+0"; any other minus is a score below 0, which no round can make.
  std::size_t d = 0;
  const bool minus = item[0] == '-';
  if (item[0] == '+' || minus) d = 1;
  const auto not_whole = [&] {
    return HiscoreError(msg::tr("{path}: {item} is not a whole number",
                                {{"path", what}, {"item", msg::quote(item)}}));
  };
  if (d == item.size()) throw not_whole();
  std::int64_t value = 0;
  bool too_large = false;
  for (std::size_t k = d; k < item.size(); ++k) {
    if (!is_digit(item[k])) {
      throw not_whole();
    }
    if (!too_large) {
      value = value * 10 + (item[k] - '0');
      too_large = value > INT32_MAX;
    }
  }
  if (minus && value != 0) {
    throw HiscoreError(
        msg::tr("{path}: {item} is below 0; the best score is a whole number from 0 up",
                {{"path", what}, {"item", msg::quote(item)}}));
  }
  if (too_large) {
    throw HiscoreError(msg::tr("{path}: the number {item} is too large",
                               {{"path", what}, {"item", msg::quote(item)}}));
  }
  return static_cast<Score>(value);
}

}  // namespace

Score parse_hiscore(const std::string& text, const std::string& what, bool cut) {
  // With its mark, UTF-16 is read as the digits it holds.
  const bool little = text.rfind("\xFF\xFE", 0) == 0, big = text.rfind("\xFE\xFF", 0) == 0;
  if (little || big) return parse_text(utf8_from_utf16(text, big, cut), what, cut, text.size());
  if (const char* form = unmarked_utf16(text)) {
    throw HiscoreError(
        msg::tr("{path}: the file is {form} text without a byte-order mark, which the game cannot "
                "read; save it as plain text ({how})",
                {{"path", what}, {"form", msg::tr(form)}, {"how", msg::tr(kPlainText)}}));
  }
  return parse_text(text, what, cut, text.size());
}

Score read_hiscore(const std::string& path) {
  const std::string full = os::full_path(path);
  std::string text;
  try {
    // One byte past the limit tells an item cut off by it from one that
    // ends there.
    text = os::read_prefix(path, kReadLimit + 1);
  } catch (const os::NotFound& e) {
    throw HiscoreError(with_hint(named(e.what(), path, full), kMakeIt));
  } catch (const os::IsDirectory& e) {
    throw HiscoreError(with_hint(named(e.what(), path, full), kNotAFolder));
  } catch (const os::Error& e) {
    throw HiscoreError(with_hint(named(e.what(), path, full), kStartAgain));
  }
  try {
    return parse_hiscore(text, full, text.size() > kReadLimit);
  } catch (const HiscoreError& e) {
    throw HiscoreError(with_hint(e.what(), kStartAgain));
  }
}

bool save_hiscore(Score score, const std::string& path) {
  // Another copy of the game may have saved a better score since this one
  // read the file: compare with what is there now, and let no other save
  // come between the look and the write.
  const os::FileLock lock(path);
  try {
    if (read_hiscore(path) >= score) return false;
  } catch (const HiscoreError&) {
    // Missing or spoilt: replaced, as it always was.
  }
  try {
    os::replace_file(path, file_text(score));
  } catch (const os::Error& e) {
    throw HiscoreError(with_hint(msg::tr("cannot save the high score: {error}",
                                         {{"error", named(e.what(), path, os::full_path(path))}}),
                                 kSaveHint));
  }
  return true;
}

bool create_hiscore(const std::string& path) {
  // Under the saves' lock: a copy that saves meanwhile is never overwritten.
  const os::FileLock lock(path);
  try {
    os::read_prefix(path, 0);
    return false;
  } catch (const os::NotFound&) {
    // Made below.
  } catch (const os::Error&) {
    return false;  // there, but no file: the read at the start says what to do
  }
  try {
    os::replace_file(path, file_text(0));
  } catch (const os::Error& e) {
    throw HiscoreError(with_hint(msg::tr("cannot make the high-score file: {error}",
                                         {{"error", named(e.what(), path, os::full_path(path))}}),
                                 kMakeHint));
  }
  return true;
}

}  // namespace game
