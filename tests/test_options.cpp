// The command line: which words run the game (and with what), and which end
// it at once with a text and an exit code.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui/options.h"

namespace {

// These tests check how a list of words becomes either a running game or an ending with a text and
// an exit code. Each table row goes through ui::read_command_line in one parameterized test, which
// compares the exit code, the scale and the first line of the text, and for errors the usage that
// follows. Two plain tests then cover the overload that takes argc and argv, and the contents and
// line lengths of the help.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<int> exit_code;  // nothing: the game runs
  // Compared for rows that end the program too. "--scale 2 --help" expects nothing here, so an
  // ending must not report the scale read before it.
  std::optional<int> scale;
  const char* first_line;  // of the text; "" when the game runs
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name rather
// than a dump of the struct.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

const char* const kUsageLine = "Usage: quarnel [--scale N] [--help] [--version]";

// The name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. Words are judged from left to right: "--frob --help" is an error, not a request for
// help. In c1_escaped the literal is split after \x9b because the compiler would otherwise read
// the following 2 as one more hex digit. The 102 bytes of long_word_cut are two dashes plus 100
// letters.
const ArgsCase kArgsCases[] = {
    {"nothing", {}, std::nullopt, std::nullopt, ""},
    {"scale_1", {"--scale", "1"}, std::nullopt, 1, ""},
    {"scale_8", {"--scale", "8"}, std::nullopt, 8, ""},
    {"scale_with_equals", {"--scale=3"}, std::nullopt, 3, ""},
    {"last_scale_counts", {"--scale", "2", "--scale=5"}, std::nullopt, 5, ""},
    {"help", {"--help"}, 0, std::nullopt, kUsageLine},
    {"help_after_a_scale", {"--scale", "2", "--help"}, 0, std::nullopt, kUsageLine},
    {"version", {"--version"}, 0, std::nullopt, "quarnel " QUARNEL_PROJECT_VERSION},
    {"unknown_option",
     {"--fullscreen"},
     2,
     std::nullopt,
     "quarnel: unknown option \"--fullscreen\""},
    {"short_help", {"-h"}, 0, std::nullopt, kUsageLine},
    {"short_help_after_a_scale", {"--scale=2", "-h"}, 0, std::nullopt, kUsageLine},
    {"unknown_short_option", {"-x"}, 2, std::nullopt, "quarnel: unknown option \"-x\""},
    {"bad_before_help",
     {"--frob", "--help"},
     2,
     std::nullopt,
     "quarnel: unknown option \"--frob\""},
    {"a_word", {"saitoku.dat"}, 2, std::nullopt, "quarnel: unexpected argument \"saitoku.dat\""},
    {"a_dash", {"-"}, 2, std::nullopt, "quarnel: unexpected argument \"-\""},
    {"scale_missing",
     {"--scale"},
     2,
     std::nullopt,
     "quarnel: --scale needs a whole number from 1 to 8"},
    {"scale_0",
     {"--scale", "0"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"0\""},
    {"scale_9",
     {"--scale", "9"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"9\""},
    {"scale_negative",
     {"--scale", "-2"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"-2\""},
    {"scale_fraction",
     {"--scale=1.5"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"1.5\""},
    {"scale_leading_zero",
     {"--scale", "02"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"02\""},
    {"scale_blank",
     {"--scale", " 2"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \" 2\""},
    {"scale_empty",
     {"--scale="},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"\""},
    {"scale_word",
     {"--scale", "big"},
     2,
     std::nullopt,
     "quarnel: --scale wants a whole number from 1 to 8, not \"big\""},
    // What a terminal would take for commands is shown escaped: C0, DEL,
    // and C1 both raw and as UTF-8.
    {"control_bytes_escaped",
     {"--\x1b[2J\x7f"},
     2,
     std::nullopt,
     "quarnel: unknown option \"--\\x1B[2J\\x7F\""},
    {"c1_escaped",
     {"--x\xc2\x9b"
      "2J\x9b"},
     2,
     std::nullopt,
     "quarnel: unknown option \"--x\\xC2\\x9B"
     "2J\\x9B\""},
    {"long_word_cut",
     {"--" + std::string(100, 'a')},
     2,
     std::nullopt,
     "quarnel: unknown option \"--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" (102 bytes)"},
};

// The instantiated suite is called Args/CommandLine, so the plain tests below can use the same
// suite name without clashing with this fixture.
class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, RunsOrEndsWithTheRightTextAndCode) {
  const ArgsCase& c = GetParam();
  // The ui:: is needed: inside this test a bare CommandLine names the fixture.
  const ui::CommandLine got = ui::read_command_line(c.args);
  // Comparing the optionals whole keeps "ends with 0" apart from "does not end".
  EXPECT_EQ(got.exit_code, c.exit_code);
  EXPECT_EQ(got.options.scale, c.scale);
  // Without a newline find gives npos and substr keeps the whole text, so the empty text of a
  // running game yields "".
  const std::string first = got.text.substr(0, got.text.find('\n'));
  EXPECT_EQ(first, c.first_line);
  if (c.exit_code == 2) {
    // One line of error, then the whole usage.
    EXPECT_EQ(got.text, first + "\n" + ui::usage());
  }
  // Asks whether there is a code, not whether it is nonzero, so help and version, which end with
  // 0, are checked here too.
  if (c.exit_code) {
    EXPECT_EQ(got.text.back(), '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(Args, CommandLine, ::testing::ValuesIn(kArgsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ArgvSkipsTheProgramName) {
  // The count passed below is 3: the closing nullptr is not an argument.
  const char* argv[] = {"/usr/lib/games/quarnel/quarnel", "--scale", "4", nullptr};
  const ui::CommandLine got = ui::read_command_line(3, argv);
  EXPECT_FALSE(got.exit_code);
  EXPECT_EQ(got.options.scale, 4);
}

// The help names every key, file and option, on lines a terminal shows whole.
TEST(CommandLine, HelpNamesTheKeysTheFilesAndTheOptions) {
  const std::string help = ui::read_command_line({"--help"}).text;
  for (const char* needed :
       {"Space", "Enter", "saitoku.dat", "write 0 in it", "neko1.jpg", "neko2.jpg", "back.jpg",
        "kone.wav", "--scale N", "from 1 to 8", "--help", "--version"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  std::istringstream lines(help);
  // getline drops the newline, and size counts bytes, so the limit is 80 bytes of text on a line.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
