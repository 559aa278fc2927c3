// The real program in a real X server (Xvfb), driven with real key events
// and checked by what lands on screen and on disk.
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "independent_frames.h"
#include "tests/x11_screen.h"
#include "ui/controls.h"
#include "ui/frames.h"
#include "ui/pictures.h"
#include "ui/platform.h"

// Last: Xlib's macros (None, Status, ...) would clash with the rest.
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Set by the build: the directory holding the built game and the pictures that each test copies.
const fs::path kRunDir = QUARNEL_RUN_DIR;

using x11_screen::sh;

// In a child: die with the test, and keep off the test's output, so nothing
// outlives a test that ctest had to stop.
void detach_child() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
}

// Forks and runs argv[0], which must be a path because execv does not search PATH. The caller gets
// the child's pid, or -1 when the fork fails. A child that cannot change directory or start the
// program ends with code 127, so such a failure shows up as an exit code.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The death signal set here stays in force across execv, so it covers the program the child
    // turns into.
    detach_child();
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Has to come after detach_child, which points stderr at /dev/null and would undo this.
    if (!err.empty()) std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> args;
    // execv wants pointers to non-const char but does not write through them; the strings live in
    // argv until the exec.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Starts one Xvfb for the whole run and points DISPLAY at it.
class XServer : public ::testing::Environment {
 public:
  // A server that took its number but does not answer (it happens when many
  // start at once) is replaced, up to three times.
  void SetUp() override {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string display = start();
      if (display.empty()) continue;
      ::setenv("DISPLAY", display.c_str(), 1);
      for (int i = 0; i < 50; ++i) {
        int status = -1;
        sh(std::string(XWININFO) + " -root > /dev/null 2>&1", &status);
        if (status == 0) {
          ::setenv("SDL_AUDIODRIVER", "dummy", 1);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      TearDown();
    }
    FAIL() << "Xvfb did not start";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Once it has gone its display number is free for the next server any
  // program starts, and the test would go on against that one.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string start() {
    int fds[2];
    if (::pipe(fds) != 0) return "";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      detach_child();
      const std::string fd = std::to_string(fds[1]);
      ::execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Read up to the newline: the server writes the number and the newline
    // apart, and a pipe closed between the two is a fatal error to it. It
    // then ends a moment later, and its number goes to the next server any
    // program starts: the test would go on against that one.
    std::string number;
    char c = 0;
    while (number.size() < 16) {
      const ssize_t n = ::read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (c != '\n' || number.empty()) {
      TearDown();
      return "";
    }
    return ":" + number;
  }

  pid_t pid_ = -1;
};

XServer* const kXServer = static_cast<XServer*>(::testing::AddGlobalTestEnvironment(new XServer));

using x11_screen::Screen;
Screen screenshot() { return x11_screen::screenshot(XWD); }

using x11_screen::design;
using x11_screen::field;

// A running game in a scratch working directory laid out like a player's.
class Game : public ::testing::Test, protected x11_screen::StageView {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/quarnel-e2e-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // Copies, because some tests delete or damage these files and must not touch the ones in the
    // run directory.
    for (const auto& pf : ui::kPictureFiles) fs::copy_file(kRunDir / pf.file, dir_ / pf.file);
    write("saitoku.dat", "0\n");
  }
  void TearDown() override {
    // The game goes first, so it cannot write into the directory while it is being removed.
    stop();
    fs::remove_all(dir_);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string stderr_text() const { return read("stderr.txt"); }

  // The game runs with dir_ as its working directory and finds its pictures and saitoku.dat there.
  // It takes the environment as it stands at the fork, so a test can set a variable, call this and
  // restore the variable at once.
  void start() { game_.set(spawn({(kRunDir / "quarnel").string()}, dir_, dir_ / "stderr.txt")); }

  // Dismisses the error box with Enter, as a player would, and gives the
  // exit code; nullopt when the box never came or the program did not end.
  std::optional<int> expect_error_box() {
    const std::string box = find_window("Quarnel: error", 10s);
    EXPECT_FALSE(box.empty()) << "no message box";
    EXPECT_FALSE(game_window_shown()) << "the game window showed";
    EXPECT_TRUE(kXServer->running()) << "the test's own X server has gone";
    if (!box.empty()) sh(std::string(XDOTOOL) + " windowfocus --sync " + box + " key Return");
    return wait_exit(10s);
  }

  // A visible window of the game's own process, by the pid its windows
  // carry: any other client's window on the screen does not count.
  bool game_window_shown() const {
    return !sh(std::string(XDOTOOL) + " search --onlyvisible --pid " + std::to_string(game_.pid()) +
               " --name '^Quarnel$' 2>/dev/null")
                .empty();
  }

  std::string find_window(const std::string& name, std::chrono::milliseconds wait) {
    return x11_screen::find_window(XWININFO, name, wait);
  }

  void open_window() {
    for (int f = 0; f < 4; ++f) frames_[f] = expected_frame(static_cast<ui::Frame>(f));
    start();
    window_ = find_window("Quarnel", 10s);
    ASSERT_FALSE(window_.empty()) << "no game window; stderr: " << stderr_text();
    sh(std::string(XDOTOOL) + " windowfocus --sync " + window_);
    std::this_thread::sleep_for(300ms);  // first paint
    // A busy server may turn a client away for a moment; the place is asked
    // again rather than taken as 0, 0.
    std::string info;
    for (int i = 0; i < 50; ++i) {
      info = sh(std::string(XWININFO) + " -id " + window_ + " 2>/dev/null");
      if (info.find("Absolute upper-left X:") != std::string::npos) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(info.find("Absolute upper-left X:"), std::string::npos) << "no place for the window";
    origin_x_ = field(info, "Absolute upper-left X:");
    origin_y_ = field(info, "Absolute upper-left Y:");
  }

  // The action is an xdotool command: key presses and releases, while keydown leaves the key held
  // on the server that all tests share, so each keydown needs its keyup.
  void key(const std::string& action, const std::string& name) {
    sh(std::string(XDOTOOL) + " " + action + " " + name);
  }

  std::optional<int> wait_exit(std::chrono::milliseconds wait) { return game_.wait_exit(wait); }
  void stop() { game_.stop(3s); }

  template <typename F>
  std::optional<Screen> wait_for(F ok, std::chrono::milliseconds wait) const {
    // Qualified because this method hides the base class one of the same name; unqualified, the
    // call would look only in Game.
    return StageView::wait_for(XWD, ok, wait);
  }

  // What a frame must show, from the sprite layout written out in the tests
  // and the pictures as SDL_image decodes them: neither the game's tables
  // nor its decoder nor its composition has a say.
  ui::Image32 expected_frame(ui::Frame f) {
    auto load = [&](const char* file) {
      ui::Image32 image;
      SDL_Surface* loaded = IMG_Load((dir_ / file).c_str());
      if (!loaded) {
        // ADD_FAILURE rather than FAIL, since FAIL returns without a value and this lambda has to
        // return an image.
        ADD_FAILURE() << file << ": " << IMG_GetError();
        return image;
      }
      // Puts every picture into one 32-bit format whose values can be read directly as ui::Pixel,
      // whatever format the decoder chose.
      SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(loaded);
      if (!argb) return image;
      image = ui::Image32(argb->w, argb->h);
      for (int y = 0; y < argb->h; ++y) {
        // The pitch is in bytes and may be larger than four times the width, so rows are stepped
        // on a byte pointer before the cast.
        const auto* row = reinterpret_cast<const ui::Pixel*>(
            static_cast<const unsigned char*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) image.at(x, y) = row[x] | 0xFF000000u;
      }
      SDL_FreeSurface(argb);
      return image;
    };
    // neko2 is the mask sheet, neko1 the colour sheet, back the background.
    return independent_frames::expected_stage(load("back.jpg"), load("neko2.jpg"),
                                              load("neko1.jpg"), f);
  }

  fs::path dir_;
  x11_screen::Child game_;
  std::string window_;
};

TEST_F(Game, WindowHasItsTitlePlaceAndFixedClientSize) {
  open_window();
  const std::string info = sh(std::string(XWININFO) + " -id " + window_);
  EXPECT_NE(info.find("\"Quarnel\""), std::string::npos) << info;
  EXPECT_EQ(field(info, "Width:"), 553);
  EXPECT_EQ(field(info, "Height:"), 374);
  EXPECT_EQ(origin_x_, 109);
  EXPECT_EQ(origin_y_, 95);
  // Not resizable: the smallest and the largest size are both the design size.
  const std::string hints = sh(std::string(XWININFO) + " -id " + window_ + " -size");
  EXPECT_NE(hints.find("minimum size: 553 by 374"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 553 by 374"), std::string::npos) << hints;
  // The icon: 32 x 32, as the window manager gets it.
  const std::string icon = sh(std::string(XPROP) + " -id " + window_ + " _NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon.substr(0, 200);
}

TEST_F(Game, OpensOnTheMotoFrameWithTheLabelsOverIt) {
  open_window();
  const ui::Image32 moto = expected_frame(ui::Frame::moto);
  ui::Controls at_start;
  // True anywhere in the design rectangle of a label shown at the start, not just on its letters.
  // Those pixels are left out of the comparison, so the text may be drawn in any font.
  auto under_shown_label = [&](int x, int y) {
    for (int i = 0; i < ui::kLabelCount; ++i)
      if (at_start.label(static_cast<ui::LabelId>(i)).shown &&
          ui::kLabelDesign[i].rect.contains(x, y))
        return true;
    return false;
  };
  // A strike may show the pound frame for one tick; moto comes back at once.
  int best = -1;
  // Takes up to six screenshots and stops at the first exact match. best holds the fewest wrong
  // pixels so far, with -1 for none yet, so a failure tells how close the closest shot came.
  for (int attempt = 0; attempt < 6 && best != 0; ++attempt) {
    const Screen s = screenshot();
    ASSERT_FALSE(s.px.empty());
    int wrong = 0;
    for (int y = 0; y < moto.height; ++y)
      for (int x = 0; x < moto.width; ++x)
        if (!under_shown_label(x, y)) wrong += stage(s, x, y) != moto.at(x, y);
    if (best < 0 || wrong < best) best = wrong;
    // The strip, the bar and the labels are checked only on a shot whose frame matched, which
    // happens at most once because best is then 0.
    if (wrong == 0) {
      for (int x = 0; x < 553; ++x)
        for (int y = 369; y < 374; ++y) EXPECT_EQ(stage(s, x, y), ui::kWhite) << x << "," << y;
      EXPECT_EQ(bar_width(s), 400);
      // The bar covers x from 72 to 471, so 472 is the first pixel to its right and must not have
      // the bar's colour.
      EXPECT_NE(stage(s, 72 + 400, 340), ui::rgb(0, 0, 192));
      for (ui::LabelId id :
           {ui::LabelId::Label3, ui::LabelId::Label4, ui::LabelId::Label5, ui::LabelId::Label6,
            ui::LabelId::Label7, ui::LabelId::Label9, ui::LabelId::Label10})
        EXPECT_GT(ink(s, design(id)).count, 20) << ui::kLabelDesign[ui::index(id)].name;
    }
  }
  EXPECT_EQ(best, 0) << "stage pixels outside the labels that differ from moto";
}

TEST_F(Game, TheClockCountsDownEverySecond) {
  open_window();
  const ui::Rect clock = design(ui::LabelId::Label4);
  // The pixels of the clock label are compared as they are, so the test never has to read digits.
  auto crop = [&](const Screen& s) {
    std::vector<ui::Pixel> v;
    for (int y = clock.y; y < clock.bottom(); ++y)
      for (int x = clock.x; x < clock.right(); ++x) v.push_back(stage(s, x, y));
    return v;
  };
  const auto first = crop(screenshot());
  // The clock ticks every 1000 ms, so 1300 ms holds at least one tick with 300 ms to spare,
  // wherever in the second the first shot fell.
  std::this_thread::sleep_for(1300ms);
  EXPECT_NE(crop(screenshot()), first) << "\"30\" still shows after a second";
}

TEST_F(Game, HoldingSpaceRaisesTheScore) {
  open_window();
  const ui::Rect score = design(ui::LabelId::Label6);
  // The score is judged by how far right its ink reaches: with more digits than the single 0 the
  // right edge moves out.
  const int zero = ink(screenshot(), score).right;
  key("keydown", "space");
  std::this_thread::sleep_for(700ms);
  const Screen s = screenshot();
  // Released before the check, so the key does not stay down for the tests that follow.
  key("keyup", "space");
  EXPECT_GT(ink(s, score).right, zero + 20) << "the score did not grow past one digit";
}

TEST_F(Game, ARoundWithSpaceHeldEndsEarlyAndCountsNothing) {
  open_window();
  const auto t0 = Clock::now();
  key("keydown", "space");
  // Waits less than the 30 seconds a round lasts, so a caption seen here comes from the empty life
  // bar and not from the clock.
  const auto ended = wait_for([&](const Screen& s) { return end_caption(s).count > 1000; }, 28s);
  // Comes before the assertion, which leaves the test on failure and would otherwise leave space
  // held.
  key("keyup", "space");
  ASSERT_TRUE(ended) << "no end caption";
  EXPECT_LT(Clock::now() - t0, 29s);
  EXPECT_EQ(bar_width(*ended), 0);  // eight misses took the whole bar
  // The prompt appears later than the caption, so it gets a wait of its own.
  const auto prompt = wait_for(
      [&](const Screen& s) { return ink(s, design(ui::LabelId::Label11)).count > 300; }, 3s);
  EXPECT_TRUE(prompt) << "no restart prompt";
}

TEST_F(Game, AWholeRoundCountsTheLifeSavesTheBestAndEnterShowsIt) {
  open_window();
  const ui::Rect best = best_score();
  const int best_zero = ink(screenshot(), best).right;
  // No key is pressed, so the round runs its full 30 seconds; the other 3 are slack.
  const auto ended = wait_for([&](const Screen& s) { return end_caption(s).count > 1000; }, 33s);
  ASSERT_TRUE(ended) << "no end caption after 30 s";
  // The restart prompt marks the end of the life count, so the bar and the file are looked at only
  // after it.
  const auto counted = wait_for(
      [&](const Screen& s) { return ink(s, design(ui::LabelId::Label11)).count > 300; }, 6s);
  ASSERT_TRUE(counted) << "no restart prompt after the count";
  EXPECT_EQ(bar_width(*counted), 0);
  // With no kneading, the whole score comes from the life left: a full bar 400 pixels wide gives
  // 40000, or 100 for each pixel. The file must already hold it before Enter is pressed, while the
  // screen still shows the old best.
  EXPECT_EQ(read("saitoku.dat"), "40000\n");
  EXPECT_LE(ink(*counted, best).right, best_zero + 2) << "the best changed before Enter";

  key("key", "Return");
  // The count left the bar at 0, so a width of 400 again can only mean a new round.
  const auto restarted = wait_for([&](const Screen& s) { return bar_width(s) == 400; }, 3s);
  ASSERT_TRUE(restarted);
  // Five digits in place of one must reach clearly further right; the check before Enter allowed
  // only 2 pixels of difference.
  EXPECT_GT(ink(*restarted, best).right, best_zero + 40) << "the new best is not shown";
  EXPECT_EQ(end_caption(*restarted).count, 0);
  EXPECT_EQ(ink(*restarted, design(ui::LabelId::Label11)).count, 0);
}

// Enter restarts the round, from the main keyboard's key and the keypad's:
// after a miss the life bar is full again.
class EnterKey : public Game, public ::testing::WithParamInterface<const char*> {};

TEST_P(EnterKey, RestartsTheRound) {
  open_window();
  key("keydown", "space");
  const auto missed = wait_for([&](const Screen& s) { return bar_width(s) < 400; }, 20s);
  key("keyup", "space");
  ASSERT_TRUE(missed) << "no miss in 20 s of kneading";
  key("key", GetParam());
  const auto restarted = wait_for([&](const Screen& s) { return bar_width(s) == 400; }, 3s);
  EXPECT_TRUE(restarted) << GetParam() << " did not restart the round";
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterKey, ::testing::Values("Return", "KP_Enter"),
                         [](const auto& info) { return std::string(info.param); });

class MissingFile : public Game, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingFile, GivesAMessageAndANonZeroExitWithoutAWindow) {
  // SetUp has already laid out a complete directory, so exactly one file is absent in each case.
  fs::remove(dir_ / GetParam());
  start();
  const auto code = expect_error_box();
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 1);
  EXPECT_NE(stderr_text().find(GetParam()), std::string::npos) << stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Files, MissingFile,
                         ::testing::Values("saitoku.dat", "neko1.jpg", "neko2.jpg", "back.jpg"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so neko1.jpg becomes neko1_jpg.
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

TEST_F(Game, AnUnreadablePictureIsReportedToo) {
  // The file exists and can be opened but does not decode, a different failure from the missing
  // file above.
  write("back.jpg", "this is not a picture");
  start();
  const auto code = expect_error_box();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_NE(stderr_text().find("back.jpg"), std::string::npos) << stderr_text();
}

TEST_F(Game, NoJapaneseFontIsAClearError) {
  // A font configuration that knows no fonts at all.
  write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  ::setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
  // The variable is set only around this call: the game keeps its inherited copy, while later
  // tests get the normal fonts again.
  start();
  ::unsetenv("FONTCONFIG_FILE");
  const auto code = expect_error_box();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_NE(stderr_text().find("no Japanese Mincho font"), std::string::npos) << stderr_text();
}

// The window's close box: what a window manager sends when it is clicked.
bool send_close_box(const std::string& window_id) {
  // Opens a connection of its own to the server named by DISPLAY, the same one the game uses.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  // Base 0 lets stoul accept the 0x prefix that xwininfo prints window ids with.
  e.xclient.window = static_cast<Window>(std::stoul(window_id, nullptr, 0));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as longs, which is why the atom and the time go into data.l.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask and no propagation the server delivers the event to the client that
  // created the window, the game. A non-zero result means only that the request was well formed,
  // not that the game acted on it.
  const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
  // XSendEvent only queues the request; closing the connection flushes it to the server.
  XCloseDisplay(d);
  return sent;
}

// A normal close ends with code 0 and nothing on stderr (in the sanitizer
// build: no leak report either).
class Closing : public Game {};

TEST_F(Closing, TheCloseBoxEndsTheGameWithCodeZero) {
  open_window();
  ASSERT_TRUE(send_close_box(window_));
  const auto code = wait_exit(20s);
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 0) << stderr_text();
  EXPECT_EQ(stderr_text(), "");
  // Closing in the middle of a round must leave the best score file as it was.
  EXPECT_EQ(read("saitoku.dat"), "0\n");
}

TEST_F(Closing, SigtermEndsTheGameWithCodeZero) {
  open_window();
  ::kill(game_.pid(), SIGTERM);
  const auto code = wait_exit(20s);
  ASSERT_TRUE(code.has_value()) << "still running";
  // Left to its default action, SIGTERM would kill the process and there would be no exit code 0,
  // so this shows that the game catches it and shuts down normally.
  EXPECT_EQ(*code, 0) << stderr_text();
  EXPECT_EQ(stderr_text(), "");
}

// No display: a clear message and code 1, not a game played unseen on a
// driver without a screen.
struct NoDisplayCase {
  const char* name;
  bool set;  // DISPLAY names a server that is not there; else unset
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

// A display number no X server answers on.
std::string unused_display() {
  // Counts up from 99 to the first number with neither a socket nor a lock file: with 99 and 100
  // taken the result is ":101". Either file alone rules a number out, as a server may be starting
  // up or have left one behind.
  for (int n = 99;; ++n) {
    const std::string num = std::to_string(n);
    if (!fs::exists("/tmp/.X11-unix/X" + num) && !fs::exists("/tmp/.X" + num + "-lock"))
      return ":" + num;
  }
}

class NoDisplay : public Game, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplay, IsAMessageAndCodeOneAndTheFileUntouched) {
  write("saitoku.dat", "777\n");
  const std::string ours = std::getenv("DISPLAY");
  const std::string nowhere = unused_display();
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string wayland_was = wayland ? wayland : "";
  ::unsetenv("WAYLAND_DISPLAY");
  if (GetParam().set) {
    ::setenv("DISPLAY", nowhere.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  start();
  ::setenv("DISPLAY", ours.c_str(), 1);
  if (wayland) ::setenv("WAYLAND_DISPLAY", wayland_was.c_str(), 1);
  const auto code = wait_exit(20s);
  ASSERT_TRUE(code.has_value()) << "still running: it plays without a display";
  EXPECT_EQ(*code, 1);
  const std::string err = stderr_text();
  // The system's libraries may say something first; ours is a line of its own.
  EXPECT_EQ(err.find("quarnel: cannot open the display"), err.find("quarnel:")) << err;
  EXPECT_TRUE(err.find("quarnel: cannot open the display") == 0 ||
              err.find("\nquarnel: cannot open the display") != std::string::npos)
      << err;
  if (GetParam().set) {
    EXPECT_NE(err.find(nowhere), std::string::npos) << err;
  }
  EXPECT_FALSE(game_window_shown());
  EXPECT_EQ(read("saitoku.dat"), "777\n");
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(NoDisplayCase{"unset", false},
                                           NoDisplayCase{"pointing_nowhere", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged or oversized picture stops start-up before the window shows.
struct BadPictureCase {
  const char* name;
  const char* file;
  // Takes the file's bytes and returns the damaged ones. It is a plain function pointer, so the
  // lambdas in the table cannot capture anything.
  std::string (*damage)(std::string);
  // Text that must appear somewhere in stderr; it need not be the whole message.
  const char* cause;
};

void PrintTo(const BadPictureCase& c, std::ostream* os) { *os << c.name; }

// Overwrites the size in a JPEG's frame header and leaves the picture data alone. The scan starts
// after the two-byte start marker and looks for FF C0 (baseline) or FF C2 (progressive). Two
// length bytes and one precision byte follow the marker, then height and width, high byte first:
// 20000 is stored as 4E 20. Without such a marker the data comes back unchanged.
std::string set_frame_size(std::string jpeg, int width, int height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        (static_cast<unsigned char>(jpeg[i + 1]) == 0xC0 ||
         static_cast<unsigned char>(jpeg[i + 1]) == 0xC2)) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 255);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 255);
      break;
    }
  }
  return jpeg;
}

const BadPictureCase kBadPictures[] = {
    {"truncated_neko1", "neko1.jpg", [](std::string j) { return j.substr(0, 1000); },
     "neko1.jpg: cannot load the picture: damaged JPEG data"},
    {"oversized_neko2", "neko2.jpg", [](std::string j) { return set_frame_size(j, 20000, 20000); },
     "neko2.jpg: cannot load the picture: 20000 x 20000 pixels is larger than"},
    {"changed_bytes_back", "back.jpg",
     [](std::string j) {
       // Flips bits at up to 200 spread-out places and leaves the first 1000 bytes alone. The
       // steps are fixed, so each run does the same damage: in a file of 11000 bytes, i = 0, 1 and
       // 2 hit offsets 1000, 8919 and 6838. The file must be longer than 1000 bytes, or the
       // remainder would divide by zero.
       for (std::size_t i = 0; i < 200; ++i) j[1000 + (i * 7919) % (j.size() - 1000)] ^= 0x5A;
       return j;
     },
     "back.jpg: cannot load the picture: damaged JPEG data"},
};

class BadPicture : public Game, public ::testing::WithParamInterface<BadPictureCase> {};

TEST_P(BadPicture, StopsStartUpWithAMessageAndNoWindow) {
  const BadPictureCase& c = GetParam();
  // Reads the scratch copy, damages it and writes it back under the same name before the game
  // starts.
  write(c.file, c.damage(read(c.file)));
  start();
  const auto code = expect_error_box();
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 1);
  EXPECT_NE(stderr_text().find(c.cause), std::string::npos) << stderr_text();
  // A start-up that fails on a picture must leave the best score as it was.
  EXPECT_EQ(read("saitoku.dat"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPicture, ::testing::ValuesIn(kBadPictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
