#include "game/hiscore.h"

#include <charconv>

#include "os/os.h"

namespace game {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '\r' || c == '\n'; }

// Only the first item counts; a few KB is far more than any score needs.
constexpr std::size_t kReadLimit = 4096;

}  // namespace

Score parse_hiscore(const std::string& text, const std::string& what) {
  std::size_t i = 0;
  while (i < text.size() && (is_blank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i == text.size()) throw HiscoreError(what + ": the file holds no number");
  std::size_t end = i;
  while (end < text.size() && !ends_item(text[end])) ++end;
  const std::string item = text.substr(i, end - i);

  Score value = 0;
  const char* first = item.data();
  const char* last = item.data() + item.size();
  if (item.size() > 1 && first[0] == '+' && first[1] >= '0' && first[1] <= '9') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    throw HiscoreError(what + ": the number \"" + item + "\" is too large");
  }
  if (ec != std::errc() || ptr != last || first == last) {
    throw HiscoreError(what + ": \"" + item + "\" is not a whole number");
  }
  return value;
}

Score read_hiscore(const std::string& path) {
  try {
    return parse_hiscore(os::read_prefix(path, kReadLimit), path);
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
