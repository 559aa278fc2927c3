#include "game/hiscore.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace game {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '\r' || c == '\n'; }

std::string describe_errno(const std::string& what, const char* doing) {
  return what + ": " + doing + ": " + std::strerror(errno);
}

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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HiscoreError(describe_errno(path, "cannot open the high-score file"));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw HiscoreError(describe_errno(path, "cannot read the high-score file"));
  return parse_hiscore(text.str(), path);
}

void save_hiscore(Score score, const std::string& path) {
  const std::string line = std::to_string(score) + "\n";
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw HiscoreError(describe_errno(path, "cannot save the high score"));

  // Whatever fails, the old file stays as it was and the half-written one goes.
  auto fail = [&](const char* doing, bool close_fd) {
    const std::string message = describe_errno(path, doing);
    if (close_fd) ::close(fd);
    ::unlink(temp.c_str());
    throw HiscoreError(message);
  };

  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write the high score", true);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot write the high score to disk", true);
  if (::close(fd) != 0) fail("cannot write the high score", false);
  if (std::rename(temp.c_str(), path.c_str()) != 0) fail("cannot replace the high-score file", false);
}

}  // namespace game
