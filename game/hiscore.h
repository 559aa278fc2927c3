// The high-score file: one line with the best score in decimal.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace game {

using Score = std::int32_t;

// Opened by this relative name, in the working directory of the moment.
inline constexpr const char* kHiscoreFile = "saitoku.dat";

class HiscoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first item of the file as a whole number from 0 up; anything after it
// is ignored, and so is a UTF-8 byte-order mark before it. UTF-16 with its
// byte-order mark is read as the digits it holds. Throws
// HiscoreError naming the file in full, the cause, and what a player can do.
Score read_hiscore(const std::string& path = kHiscoreFile);

// Parses the text of a high-score file; `what` names it in errors. `cut`
// says the text is only the file's beginning, so an item running to its end
// may go on. Errors quote at most a short, escaped excerpt of a bad item.
Score parse_hiscore(const std::string& text, const std::string& what, bool cut = false);

// Saves `score` unless the file now holds as much or more: another copy of
// the game may have saved since this one read it. The look and the write
// are one step under a lock that every save takes; a missing or unreadable
// file is replaced. The new content goes to a temporary file that is renamed
// over the old one, so a failed save leaves the old best in place. Whether
// it wrote; throws HiscoreError.
bool save_hiscore(Score score, const std::string& path = kHiscoreFile);

// Where no file has the name, writes one holding 0 (through a temporary
// file and a rename, under the saves' lock); anything already there, file
// or not, is left as it is. Whether it wrote; throws HiscoreError.
bool create_hiscore(const std::string& path = kHiscoreFile);

}  // namespace game
