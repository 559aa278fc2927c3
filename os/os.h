// What the game needs from the operating system: where the program lives,
// how a path is joined, and how a small file is read and replaced whole.
// Text is UTF-8 on every system.
#pragma once

#include <cstddef>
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

// The directory that holds the running program, without a trailing
// separator ("." if the system will not say).
std::string program_dir();

// The first `limit` bytes of a regular file (fewer if it is shorter).
// Throws Error, naming `path` and the cause, for anything else: missing,
// unreadable, a directory, a device or a pipe.
std::string read_prefix(const std::string& path, std::size_t limit);

// Replaces the whole file with `bytes`, byte for byte: afterwards the file
// holds either its old content or the new, never a mix, also after a crash.
// A link is followed and its target replaced; an existing file keeps its
// mode, and one that may not be written (or is not a regular file) is an
// error, not replaced. Throws Error naming `path` and the cause.
void replace_file(const std::string& path, const std::string& bytes);

}  // namespace os
