/*
 * Turns the command line into either options for a game or a text with an exit code. The argc/argv
 * overload only gathers the words; the vector overload reads them left to right and returns at the
 * first help, version or error, dropping any scale read before it. Errors go through bad(), which
 * adds the whole usage text. Nothing is printed here: the caller acts on the result.
 */
#include "ui/options.h"

#include "text/messages.h"
#include "text/quote.h"
#include "ui/scale.h"

#ifndef QUARNEL_VERSION
#error "QUARNEL_VERSION must be defined by the build"
#endif

namespace ui {
namespace {

constexpr int kExitUsage = 2;  // the shells' and getopt's convention for a bad command line

CommandLine bad(const std::string& why) {
  return {kExitUsage, "quarnel: " + why + "\n" + usage(), {}};
}

// Built during static initialisation, so usage() must not be called from another file's static
// initialiser.
const std::string max_scale = std::to_string(kMaxScale);

}  // namespace

// One line for each item and no columns: a message box shows it in a
// proportional font.
std::string usage() {
  return msg::tr("Usage: quarnel [--scale N] [--help] [--version]") + "\n\n" +
         msg::tr("Two cats pound rice cake. Knead the dough between the mallet's strikes.") +
         "\n\n" +
         msg::tr(
             "Keys:\n"
             "  Space: hold to knead, 1000 points a frame\n"
             "  A strike while you knead is a miss (shippai): half the score, less life\n"
             "  Enter: start a new round at any time\n"
             "  A gamepad plays too: any face or shoulder button is Space, Start is Enter\n"
             "  Close the window to quit.") +
         "\n\n" +
#ifdef _WIN32
         msg::tr("Files, in the game's folder:") +
#else
         msg::tr(
             "Files, in the working directory (the quarnel command starts the game in\n"
             "~/.local/share/quarnel, or $XDG_DATA_HOME/quarnel when that is set):") +
#endif
         "\n" +
         msg::tr(
             "  saitoku.dat: the best score; write 0 in it to start again from 0\n"
             "  neko1.jpg, neko2.jpg, back.jpg: the pictures\n"
             "  pi.wav, petan.wav, kone.wav, shippai.wav: the sounds, beside the program") +
         "\n\n" +
         msg::tr(
             "Options:\n"
             "  --scale N: enlarge the window N times, N a whole number from 1 to {max}\n"
             "  -h, --help: print this help and exit\n"
             "  --version: print the version and exit",
             {{"max", max_scale}}) +
         "\n";
}

std::string version_line() { return std::string("quarnel ") + QUARNEL_VERSION + "\n"; }

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return {0, usage(), {}};
    if (arg == "--version") return {0, version_line(), {}};
    // Unset means the word is no scale option; `--scale=` sets an empty string, which still goes
    // to parse_scale.
    std::optional<std::string> value;
    if (arg == "--scale") {
      if (i + 1 == args.size()) {
        return bad(msg::tr("--scale needs a whole number from 1 to {max}", {{"max", max_scale}}));
      }
      // Takes the next word whatever it is, so `--scale --help` reads --help as the value and
      // shows no version of the help by request.
      value = args[++i];
    } else if (arg.rfind("--scale=", 0) == 0) {
      value = arg.substr(8);
    }
    if (value) {
      // A repeated option overwrites the earlier one, but each value must parse.
      out.options.scale = parse_scale(*value);
      if (!out.options.scale) {
        return bad(msg::tr("--scale wants a whole number from 1 to {max}, not {item}",
                           {{"max", max_scale}, {"item", msg::quote(*value)}}));
      }
      continue;
    }
    // A lone "-" or an empty word falls through to the unexpected argument below.
    if (arg.size() > 1 && arg[0] == '-') {
      return bad(msg::tr("unknown option {item}", {{"item", msg::quote(arg)}}));
    }
    return bad(msg::tr("unexpected argument {item}", {{"item", msg::quote(arg)}}));
  }
  return out;
}

CommandLine read_command_line(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty word, since a std::string cannot be built from null.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return read_command_line(args);
}

}  // namespace ui
