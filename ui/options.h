// The command line: what the player may ask for before the window opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct Options {
  std::optional<int> scale;  // --scale N: the window enlarged N times, 1 to kMaxScale
};

// What a command line comes to: a game to run with `options`, or an exit
// with `exit_code` after `text` is shown (on stdout for 0, stderr else).
struct CommandLine {
  std::optional<int> exit_code;  // nothing: run the game
  std::string text;
  Options options;
};

// `args` are the words after the program's name.
CommandLine read_command_line(const std::vector<std::string>& args);
CommandLine read_command_line(int argc, const char* const* argv);

// The --help text: the keys, the files and the options.
std::string usage();

// "quarnel <version>".
std::string version_line();

}  // namespace ui
