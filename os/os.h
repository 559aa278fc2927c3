// What the game needs from the operating system: where the program lives,
// how a path is joined, and how a small file is read and replaced whole.
// Text is UTF-8 on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace os {

#ifdef _WIN32
constexpr char kDirSeparator = '\\';
#else
constexpr char kDirSeparator = '/';
#endif

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What read_prefix throws when nothing has that name.
class NotFound : public Error {
 public:
  using Error::Error;
};

// What read_prefix throws when a directory has the name.
class IsDirectory : public Error {
 public:
  using Error::Error;
};

// The directory that holds the running program, without a trailing
// separator ("." if the system will not say).
std::string program_dir();

// The first `limit` bytes of a regular file (fewer if it is shorter).
// Throws Error, naming `path` and the cause, for anything else: missing
// (NotFound), unreadable, a directory (IsDirectory), a device or a pipe.
std::string read_prefix(const std::string& path, std::size_t limit);

// Replaces the whole file with `bytes`, byte for byte: afterwards the file
// holds either its old content or the new, never a mix, also after a crash.
// A link is followed and its target replaced; an existing file keeps its
// mode, and one that may not be written (or is not a regular file) is an
// error, not replaced. Throws Error naming `path` and the cause.
void replace_file(const std::string& path, const std::string& bytes);

// Text for the player before any window opens (the command line's help or
// error): on stdout, or stderr for an error. A Windows program started
// without a console, from Explorer say, shows it in a message box instead.
void show_text(const std::string& text, bool error);

// Runs `wait`, something that waits for the player and nothing else ends,
// like an error box waiting for its button, so that SIGINT, SIGTERM and
// SIGHUP still end the program: at once, with 128 + the signal's number,
// taking `wait` and whatever it started with it. On Linux `wait` runs in a
// child process of its own; on Windows, where those signals do not come, it
// is simply called.
void wait_ending_on_signals(const std::function<void()>& wait);

// The player's language as the system tags it ("ja_JP.UTF-8", "ja-JP"):
// on Linux the first of LC_ALL, LC_MESSAGES and LANG that is set, in the
// browser the first of its languages (which emscripten hands in as LANG),
// on Windows the user's display language. "" when nothing says.
std::string language_tag();

// `path` as a player would look for it: a relative path joined to the
// working directory of the moment. Only for messages; files are still
// opened by the name they were given. `path` itself if the directory is
// unknown.
std::string full_path(const std::string& path);

// While it lives, no other FileLock on the same file, in this process or
// another, can be had: the second waits. It is what lets a read, a compare
// and a replace_file act as one step. The file itself may be missing; the
// lock outlives its replacement by replace_file. Where the system cannot
// lock (a file system without locks), it holds nothing and says nothing:
// the save then goes on as it would without it.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a descriptor or a HANDLE
};

}  // namespace os
