// The Windows edition end to end: the real quarnel.exe from the zip, run by
// Wine in the X server of the calling script (DISPLAY, WINEPREFIX), driven
// with real key events and checked by what lands on screen and on disk.
//   QUARNEL_DIST  the unzipped quarnel/ folder (copied afresh for each test)
//   WINE          the wine program (default: wine on PATH)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/independent_frames.h"
#include "tests/win32/two_copies_wine.h"
#include "tests/x11_screen.h"
#include "ui/controls.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Wine decodes the JPEGs with its own codec (WIC), the expected frames here
// use the system's libjpeg-turbo: the two may round a channel differently
// (measured with Wine 8: two stage pixels of moto, one step apart). The
// stage must match within this per channel; the bar and the white strip
// exactly.
constexpr int kJpegTolerance = 2;

std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

using x11_screen::sh;

// A Wine command of the test's own, bounded in time; wine() runs it and
// gives its output. Not the X tools' 20 s: on a busy machine a first Wine
// program can take longer, and a cut-off `reg add` would leave the setting
// unwritten.
std::string wine_command(const std::string& args) {
  return std::string(TIMEOUT) + " -k 5 120 " + env("WINE", "wine") + " " + args;
}
std::string wine(const std::string& args, int* status = nullptr) {
  return sh(wine_command(args) + " 2>&1", status, 130);
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What Wine takes the screen to be (the monitors, as the game asks for
// them), for a failed placement's message; empty when the calling script
// did not name its probe.
std::string wine_display() {
  const std::string probe = env("QUARNEL_WINE_DISPLAY");
  return probe.empty() ? "" : "\nWine sees: " + wine(quoted(probe));
}

using x11_screen::Screen;
Screen screenshot() { return x11_screen::screenshot(XWD); }

// The expected frames' pictures, decoded here with plain libjpeg so the
// harness depends on nothing of the Linux layer.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

ui::Image32 load_jpeg(const fs::path& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return {};
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
  };
  ui::Image32 image;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image = ui::Image32(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (int x = 0; x < image.width; ++x)
      image.at(x, y) = ui::rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
  return image;
}

using x11_screen::design;
using x11_screen::field;

const ui::Rect kStage = {0, 0, 553, 369};

// A copy of the zip's folder in a scratch directory, and the game run from
// it as a player would: the folder is the working directory.
class WinGame : public ::testing::Test, protected x11_screen::StageView {
 protected:
  void SetUp() override {
    tolerance_ = kJpegTolerance;
    const fs::path dist = env("QUARNEL_DIST");
    ASSERT_FALSE(dist.empty()) << "QUARNEL_DIST must name the unzipped quarnel folder";
    ASSERT_TRUE(fs::exists(dist / "quarnel.exe")) << dist;
    char pattern[] = "/tmp/quarnel-win-e2e-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    game_ = dir_ / "quarnel";
    fs::copy(dist, game_, fs::copy_options::recursive);
  }
  void TearDown() override {
    stop();
    fs::remove_all(dir_);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(game_ / name, std::ios::binary) << text;
  }
  std::string read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string stderr_text() const { return read(dir_ / "stderr.txt"); }

  // The game in `folder` (default: the copy of the zip's), started from
  // there with `args`; `env` adds NAME=VALUE settings for it alone.
  void start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {},
             const fs::path& folder = {}) {
    running_.set(launch(args, env, folder));
  }

  // The same, for a copy the caller keeps track of.
  pid_t launch(const std::vector<std::string>& args, const std::vector<std::string>& env,
               fs::path folder) {
    if (folder.empty()) folder = game_;
    // timeout ends a game that hangs; wine's own output goes to a file.
    std::vector<std::string> argv = {
        TIMEOUT, "-k", "5", "120", ::env("WINE", "wine"), (folder / "quarnel.exe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      const int err = ::open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      // The layer logs each frame and clock change with its time here.
      ::setenv("QUARNEL_TICK_LOG", "ticks.txt", 1);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      exec(argv);
    }
    return pid;
  }

  // Another program of the test's, in the same X server.
  static pid_t launch_tool(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      exec(argv);
    }
    return pid;
  }

  // In a forked child: becomes `argv`, or ends with 127.
  [[noreturn]] static void exec(const std::vector<std::string>& argv) {
    std::vector<char*> argp;
    for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    ::execvp(argp[0], argp.data());
    ::_exit(127);
  }

  std::optional<int> wait_exit(std::chrono::milliseconds wait) { return running_.wait_exit(wait); }
  // Alt+F4 as a player would press it, again if the game has not ended a
  // while later (Wine may let the first keys after a window opens go by).
  std::optional<int> close_window() {
    for (int attempt = 0; attempt < 4; ++attempt) {
      key("key", "alt+F4");
      if (const auto code = wait_exit(3s)) return code;
    }
    return std::nullopt;
  }
  void stop() { running_.stop(10s); }

  std::string find_window(const std::string& name, std::chrono::milliseconds wait) {
    return x11_screen::find_window(XWININFO, name, wait);
  }

  void focus() { sh(std::string(XDOTOOL) + " windowfocus --sync " + window_); }
  void key(const std::string& action, const std::string& name) {
    focus();
    sh(std::string(XDOTOOL) + " " + action + " " + name);
  }

  void open_window(const std::vector<std::string>& args = {},
                   const std::vector<std::string>& env = {}, const fs::path& folder = {}) {
    for (int f = 0; f < 4; ++f) frames_[f] = expected_frame(static_cast<ui::Frame>(f));
    start(args, env, folder);
    // A first start in a fresh Wine prefix is slow.
    window_ = find_window("Quarnel", 30s);
    ASSERT_FALSE(window_.empty()) << "no game window; stderr: " << stderr_text();
    focus();
    std::this_thread::sleep_for(300ms);  // first paint
    const std::string info = sh(std::string(XWININFO) + " -id " + window_);
    origin_x_ = field(info, "Absolute upper-left X:");
    origin_y_ = field(info, "Absolute upper-left Y:");
  }

  // Dismisses the error box with Enter, as a player would, and gives the
  // exit code; nullopt when the box never came or the program did not end.
  std::optional<int> expect_error_box() {
    const std::string box = find_window("Quarnel: error", 30s);
    EXPECT_FALSE(box.empty()) << "no message box; stderr: " << stderr_text();
    EXPECT_TRUE(find_window("Quarnel", 0ms).empty()) << "the game window showed";
    if (!box.empty()) sh(std::string(XDOTOOL) + " windowfocus --sync " + box + " key Return");
    return wait_exit(15s);
  }

  // Stage pixels inside `area`, off every label shown at the start, that
  // are not near `frame`.
  int off_frame(const Screen& s, ui::Frame f, ui::Rect area) const {
    const ui::Controls at_start;
    const ui::Image32& frame = frames_[static_cast<int>(f)];
    int wrong = 0;
    for (int y = area.y; y < area.bottom(); ++y)
      for (int x = area.x; x < area.right(); ++x) {
        bool labelled = false;
        for (int i = 0; i < ui::kLabelCount && !labelled; ++i)
          labelled = at_start.label(static_cast<ui::LabelId>(i)).shown &&
                     ui::kLabelDesign[i].rect.contains(x, y);
        if (!labelled) wrong += !matches(stage(s, x, y), frame.at(x, y));
      }
    return wrong;
  }

  // Whether to take another screenshot while looking for a frame: a strike
  // may show the pound frame for one tick, and on a busy machine the first
  // paint may come late; six tries at least, then up to 10 s.
  static bool look_again(int attempt, int best, Clock::time_point until) {
    return best != 0 && (attempt < 6 || Clock::now() < until);
  }

  // A screenshot of the moto frame: the closest of the tries, with its
  // count of stage pixels off the frame in `best`.
  std::optional<Screen> moto_screen(int* best) const {
    *best = -1;
    std::optional<Screen> moto;
    const auto until = Clock::now() + 10s;
    for (int attempt = 0; look_again(attempt, *best, until); ++attempt) {
      Screen s = screenshot();
      if (s.px.empty()) continue;
      const int wrong = off_frame(s, ui::Frame::moto, kStage);
      if (*best < 0 || wrong < *best) {
        *best = wrong;
        moto = std::move(s);
      }
    }
    return moto;
  }

  // The client area as the game drew it at 1x, when every n x n block of
  // the screenshot from (x0, y0) on is one colour; empty otherwise.
  std::optional<Screen> shrunk(const Screen& s, int n, int* uneven, int x0, int y0) const {
    Screen small;
    small.width = 553;
    small.height = 374;
    *uneven = 0;
    for (int y = 0; y < 374; ++y)
      for (int x = 0; x < 553; ++x) {
        const ui::Pixel p = s.at(x0 + x * n, y0 + y * n);
        for (int dy = 0; dy < n; ++dy)
          for (int dx = 0; dx < n; ++dx) *uneven += s.at(x0 + x * n + dx, y0 + y * n + dy) != p;
        small.px.push_back(p);
      }
    if (*uneven) return std::nullopt;
    return small;
  }
  std::optional<Screen> shrunk(const Screen& s, int n, int* uneven) const {
    return shrunk(s, n, uneven, origin_x_, origin_y_);
  }
  // Stage pixels of a 1x screen (from shrunk) inside `area` that are off `f`.
  int off_frame_1x(const Screen& small, ui::Frame f, ui::Rect area) {
    const int ox = origin_x_, oy = origin_y_;
    origin_x_ = origin_y_ = 0;
    const int wrong = off_frame(small, f, area);
    origin_x_ = ox;
    origin_y_ = oy;
    return wrong;
  }

  // The stage pixels of `r`, to compare two screenshots.
  std::vector<ui::Pixel> crop(const Screen& s, ui::Rect r) const {
    std::vector<ui::Pixel> v;
    for (int y = r.y; y < r.bottom(); ++y)
      for (int x = r.x; x < r.right(); ++x) v.push_back(stage(s, x, y));
    return v;
  }

  template <typename F>
  std::optional<Screen> wait_for(F ok, std::chrono::milliseconds wait) const {
    return StageView::wait_for(XWD, ok, wait);
  }

  ui::Image32 expected_frame(ui::Frame f) {
    auto load = [&](const char* file) {
      ui::Image32 image = load_jpeg(game_ / file);
      EXPECT_FALSE(image.empty()) << "cannot decode " << file;
      return image;
    };
    // The layout as written out for the tests, not the game's own tables.
    return independent_frames::expected_stage(load("back.jpg"), load("neko2.jpg"),
                                              load("neko1.jpg"), f);
  }

  fs::path dir_, game_;
  x11_screen::Child running_;
  std::string window_;
};

// For the record, not a pass mark: how the frame ticks and the round clock
// kept time in this run, from the layer's tick log.
void report_pace(const std::string& log) {
  std::istringstream in(log);
  std::string last_value;
  long long last_frame = -1, first_clock = -1, last_clock = -1;
  long long n = 0, sum = 0, lo = 1 << 30, hi = 0, late = 0;
  int clocks = 0;
  // The first round only: it ends when the clock shows 0.
  for (std::string line; std::getline(in, line) && (clocks == 0 || last_value != "0");) {
    std::istringstream words(line);
    long long t = 0;
    std::string what, value;
    words >> t >> what >> value;
    if (what == "frame") {
      // A strike draws a second frame within the same tick.
      if (last_frame >= 0 && t - last_frame <= 5) continue;
      if (last_frame >= 0) {
        const long long d = t - last_frame;
        ++n;
        sum += d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        late += d > 70;
      }
      last_frame = t;
    } else if (what == "clock" && value != "30") {
      // Each second of the round, from 29 down to 0.
      if (first_clock < 0) first_clock = t;
      last_clock = t;
      ++clocks;
      last_value = value;
    }
  }
  if (n == 0) return;
  std::printf(
      "[ pace     ] frame ticks: %lld, mean %.2f ms, min %lld, max %lld, over 70 ms: %lld\n", n,
      static_cast<double>(sum) / n, lo, hi, late);
  if (clocks > 1) {
    std::printf("[ pace     ] round clock: %d changes, %.1f ms apart on average\n", clocks,
                static_cast<double>(last_clock - first_clock) / (clocks - 1));
  }
}

TEST_F(WinGame, WindowHasItsTitlePlaceFixedClientSizeAndIcon) {
  open_window();
  const std::string info = sh(std::string(XWININFO) + " -id " + window_);
  EXPECT_NE(info.find("\"Quarnel\""), std::string::npos) << info;
  // Without a window manager Wine's X window is the client area.
  EXPECT_EQ(field(info, "Width:"), 553);
  EXPECT_EQ(field(info, "Height:"), 374);
  EXPECT_EQ(origin_x_, 109);
  EXPECT_EQ(origin_y_, 95);
  // No sizing frame: Wine asks the window manager for one size only.
  const std::string hints = sh(std::string(XWININFO) + " -id " + window_ + " -size");
  EXPECT_NE(hints.find("minimum size: 553 by 374"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 553 by 374"), std::string::npos) << hints;
  // The class icon from the program's resources, as Wine hands it on.
  const std::string icon = sh(std::string(XPROP) + " -id " + window_ + " _NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon.substr(0, 200);
}

TEST_F(WinGame, OpensOnTheMotoFrameTheClockCountsAndAltF4Closes) {
  open_window();
  int best = -1;
  const std::optional<Screen> moto = moto_screen(&best);
  ASSERT_EQ(best, 0) << "stage pixels outside the labels that are not the moto frame";
  for (int x = 0; x < 553; ++x)
    for (int y = 369; y < 374; ++y) EXPECT_EQ(stage(*moto, x, y), ui::kWhite) << x << "," << y;
  EXPECT_EQ(bar_width(*moto), 400);
  for (ui::LabelId id :
       {ui::LabelId::Label3, ui::LabelId::Label4, ui::LabelId::Label5, ui::LabelId::Label6,
        ui::LabelId::Label7, ui::LabelId::Label9, ui::LabelId::Label10})
    EXPECT_GT(ink(*moto, design(id)).count, 20) << ui::kLabelDesign[ui::index(id)].name;

  const ui::Rect clock = design(ui::LabelId::Label4);
  const auto first = crop(screenshot(), clock);
  std::this_thread::sleep_for(1300ms);
  EXPECT_NE(crop(screenshot(), clock), first) << "\"30\" still shows after a second";

  key("key", "alt+F4");
  const auto code = wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << "Alt+F4 did not end the game";
  EXPECT_EQ(*code, 0);
}

TEST_F(WinGame, HoldingSpaceShowsTheKneadAndRaisesTheScore) {
  open_window();
  const ui::Rect score = design(ui::LabelId::Label6);
  const int zero = ink(screenshot(), score).right;
  // The kneading cat's place, where kone and moto differ.
  const ui::Rect kneader = {110, 130, 140, 140};
  key("keydown", "space");
  const auto kneading =
      wait_for([&](const Screen& s) { return off_frame(s, ui::Frame::kone, kneader) == 0; }, 3s);
  std::this_thread::sleep_for(700ms);
  const Screen s = screenshot();
  key("keyup", "space");
  ASSERT_TRUE(kneading) << "the knead frame never showed";
  EXPECT_GT(off_frame(*kneading, ui::Frame::moto, kneader), 1000) << "knead and moto look alike";
  EXPECT_GT(ink(s, score).right, zero + 20) << "the score did not grow past one digit";
}

// Where the kneading cat's paws are in kone and out in moto and pomu alike
// (left of the falling mallet).
const ui::Rect kPaws = {110, 130, 100, 140};

// Space held while another program's window is raised and given the
// keyboard: the game lets go as at a release, so nothing is kneaded while
// away, however long; back, the keys act again.
TEST_F(WinGame, LosingTheKeyboardWithSpaceHeldTakesThePawsOut) {
  open_window();
  key("keydown", "space");
  const auto in =
      wait_for([&](const Screen& s) { return off_frame(s, ui::Frame::kone, kPaws) == 0; }, 3s);
  ASSERT_TRUE(in) << "the paws never went in";
  // Beside the game's window, not over it.
  x11_screen::Child other;
  other.set(launch_tool({XLOGO, "-geometry", "100x80+0+0"}));
  const std::string logo = find_window("xlogo", 10s);
  ASSERT_FALSE(logo.empty()) << "no other window";
  sh(std::string(XDOTOOL) + " windowraise " + logo + " windowfocus --sync " + logo);
  const auto out =
      wait_for([&](const Screen& s) { return off_frame(s, ui::Frame::moto, kPaws) == 0; }, 3s);
  ASSERT_TRUE(out) << "still kneading with the keyboard in another window";
  const ui::Rect score = design(ui::LabelId::Label6);
  // Away for a while, Space still down: not one knead.
  std::this_thread::sleep_for(1500ms);
  const Screen later = screenshot();
  EXPECT_EQ(crop(later, score), crop(*out, score)) << "the score moved while away";
  EXPECT_EQ(off_frame(later, ui::Frame::moto, kPaws), 0) << "the paws went back in while away";
  // Back as a player comes back: a click on the game's window (without a
  // window manager Wine activates a window only so).
  sh(std::string(XDOTOOL) + " mousemove --window " + window_ + " 400 300 click 1");
  key("keyup", "space");  // a release as any other
  other.stop(5s);
  key("keydown", "space");
  EXPECT_TRUE(
      wait_for([&](const Screen& s) { return off_frame(s, ui::Frame::kone, kPaws) == 0; }, 3s))
      << "Space does not act after coming back";
  key("keyup", "space");
}

// A missing saitoku.dat (a fresh zip, or an update extracted over the old
// folder before the first start): the game makes one holding 0 and plays.
// One already there is never touched.
TEST_F(WinGame, MakesAMissingSaitokuDatHolding0AndLeavesOneThatIsThere) {
  fs::remove(game_ / "saitoku.dat");
  open_window();
  EXPECT_EQ(read(game_ / "saitoku.dat"), "0\n");
  ASSERT_EQ(close_window(), 0);
  const std::string mine = "12345\r\n";
  write("saitoku.dat", mine);
  open_window();
  ASSERT_EQ(close_window(), 0);
  EXPECT_EQ(read(game_ / "saitoku.dat"), mine);
}

// F11, and Alt+Enter: a window the size of the screen (1920 x 1080, as the
// calling script makes it), the game at the largest whole scale that fits
// (2: 3 x 374 is more than 1080) in its middle, on black; again: the
// window as it was, where it was. The key reaches the round too: F11's
// release takes the paws out, as any release does.
TEST_F(WinGame, F11AndAltEnterSwitchFullScreenAndBack) {
  open_window();
  const std::string root = sh(std::string(XWININFO) + " -root");
  ASSERT_EQ(field(root, "Width:"), 1920);
  ASSERT_EQ(field(root, "Height:"), 1080);
  constexpr int k = 2, left = (1920 - 553 * k) / 2, top = (1080 - 374 * k) / 2;
  auto geometry = [&] {
    const std::string w = find_window("Quarnel", 5s);
    if (!w.empty()) window_ = w;  // the keys go where the game's window is now
    const std::string info = w.empty() ? "" : sh(std::string(XWININFO) + " -id " + w);
    return std::array<int, 4>{field(info, "Absolute upper-left X:"),
                              field(info, "Absolute upper-left Y:"), field(info, "Width:"),
                              field(info, "Height:")};
  };
  auto wait_geometry = [&](std::array<int, 4> want) {
    const auto until = Clock::now() + 10s;
    std::array<int, 4> now = geometry();
    while (now != want && Clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      now = geometry();
    }
    return now;
  };
  const std::array<int, 4> windowed = {109, 95, 553, 374}, full = {0, 0, 1920, 1080};
  key("keydown", "space");
  ASSERT_TRUE(
      wait_for([&](const Screen& s) { return off_frame(s, ui::Frame::kone, kPaws) == 0; }, 3s));
  for (const char* toggle : {"F11", "alt+Return"}) {
    SCOPED_TRACE(toggle);
    key("key", toggle);
    ASSERT_EQ(wait_geometry(full), full) << wine_display();
    // Every block one colour, the moto frame in them (Space is still
    // down, but a key went up), black all around.
    int uneven = 0, black_off = 0;
    const auto shown = wait_for(
        [&](const Screen& s) {
          const auto small = shrunk(s, k, &uneven, left, top);
          return small && off_frame_1x(*small, ui::Frame::moto, kPaws) == 0;
        },
        5s);
    ASSERT_TRUE(shown) << uneven << " pixels differ from their block, or the paws are in";
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x)
        if (x < left || y < top || x >= left + 553 * k || y >= top + 374 * k)
          black_off += shown->at(x, y) != ui::rgb(0, 0, 0);
    EXPECT_EQ(black_off, 0) << "pixels around the game that are not black";
    int best = -1;
    const auto until = Clock::now() + 10s;
    for (int attempt = 0; look_again(attempt, best, until); ++attempt) {
      const auto small = shrunk(screenshot(), k, &uneven, left, top);
      if (!small) continue;
      const int wrong = off_frame_1x(*small, ui::Frame::moto, kStage);
      if (best < 0 || wrong < best) best = wrong;
    }
    ASSERT_GE(best, 0) << uneven << " pixels differ from their block";
    EXPECT_EQ(best, 0) << "the stage in full screen is not the moto frame";
    key("key", toggle);
    EXPECT_EQ(wait_geometry(windowed), windowed);
  }
  key("keyup", "space");
}

TEST_F(WinGame, AWholeRoundCountsTheLifeSavesTheBestAndEnterShowsIt) {
  open_window();
  const ui::Rect best = best_score();
  const int best_zero = ink(screenshot(), best).right;
  const auto ended = wait_for([&](const Screen& s) { return end_caption(s).count > 1000; }, 33s);
  ASSERT_TRUE(ended) << "no end caption after 30 s";
  const auto counted = wait_for(
      [&](const Screen& s) { return ink(s, design(ui::LabelId::Label11)).count > 300; }, 6s);
  ASSERT_TRUE(counted) << "no restart prompt after the count";
  EXPECT_EQ(bar_width(*counted), 0);
  EXPECT_EQ(read(game_ / "saitoku.dat"), "40000\n");
  EXPECT_LE(ink(*counted, best).right, best_zero + 2) << "the best changed before Enter";

  key("key", "Return");
  const auto restarted = wait_for([&](const Screen& s) { return bar_width(s) == 400; }, 3s);
  ASSERT_TRUE(restarted);
  EXPECT_GT(ink(*restarted, best).right, best_zero + 40) << "the new best is not shown";
  EXPECT_EQ(end_caption(*restarted).count, 0);
  EXPECT_EQ(ink(*restarted, design(ui::LabelId::Label11)).count, 0);
  report_pace(read(game_ / "ticks.txt"));
}

// A file the game needs, missing or spoilt: a message box, exit code 1, and
// the game window never shows.
struct BadFile {
  const char* name;
  const char* file;
  const char* content;  // nullptr: the file is removed
};
constexpr BadFile kBadFiles[] = {
    {"missing_neko1_jpg", "neko1.jpg", nullptr},
    {"spoilt_back_jpg", "back.jpg", "this is not a picture"},
};

class BadStart : public WinGame, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadStart, GivesAMessageBoxAndExitCode1WithoutTheWindow) {
  const BadFile& bad = GetParam();
  if (bad.content) {
    write(bad.file, bad.content);
  } else {
    fs::remove(game_ / bad.file);
  }
  start();
  const auto code = expect_error_box();
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 1);
  // Named in full, with its folder.
  EXPECT_NE(stderr_text().find(std::string("quarnel: ")), std::string::npos) << stderr_text();
  EXPECT_NE(stderr_text().find(std::string("\\") + bad.file + ": "), std::string::npos)
      << stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Files, BadStart, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop at 192 dpi (200 %), as Wine reads it at each program's start.
class HighDensity : public WinGame {
 protected:
  void SetUp() override {
    WinGame::SetUp();
    int status = -1;
    const std::string out =
        wine("reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 192 /f", &status);
    ASSERT_EQ(status, 0) << out;
  }
  void TearDown() override {
    WinGame::TearDown();
    wine("reg delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f");
  }
};

TEST_F(HighDensity, At192DpiTheGameIsTheOneXScreenEnlargedTwice) {
  open_window();
  const std::string info = sh(std::string(XWININFO) + " -id " + window_);
  EXPECT_EQ(field(info, "Width:"), 1106) << wine_display();
  EXPECT_EQ(field(info, "Height:"), 748);
  EXPECT_EQ(origin_x_, 218);
  EXPECT_EQ(origin_y_, 190);
  int best = -1, uneven = 0;
  std::optional<Screen> small;
  const auto until = Clock::now() + 10s;
  for (int attempt = 0; look_again(attempt, best, until); ++attempt) {
    auto shot = shrunk(screenshot(), 2, &uneven);
    if (!shot) continue;
    const int wrong = off_frame_1x(*shot, ui::Frame::moto, kStage);
    if (best < 0 || wrong < best) {
      best = wrong;
      small = std::move(shot);
    }
  }
  ASSERT_TRUE(small) << uneven << " pixels differ from their 2x2 block";
  EXPECT_EQ(best, 0) << "the 1x stage is not the moto frame";
  origin_x_ = origin_y_ = 0;
  for (ui::LabelId id : {ui::LabelId::Label3, ui::LabelId::Label5, ui::LabelId::Label7,
                         ui::LabelId::Label9, ui::LabelId::Label10})
    EXPECT_GT(ink(*small, design(id)).count, 20) << ui::kLabelDesign[ui::index(id)].name;
  EXPECT_EQ(bar_width(*small), 400);
}

TEST_F(HighDensity, ScaleOneKeepsTheDesignSize) {
  open_window({"--scale", "1"});
  const std::string info = sh(std::string(XWININFO) + " -id " + window_);
  EXPECT_EQ(field(info, "Width:"), 553);
  EXPECT_EQ(field(info, "Height:"), 374);
  EXPECT_EQ(origin_x_, 109);
  EXPECT_EQ(origin_y_, 95);
}

// A folder whose name the ANSI code page (1252 here) cannot write: every
// cue still plays, as Wine's own trace of the sound calls shows (a cue it
// could not open leaves no chunk in the trace).
// Two copies on one saitoku.dat, both started before either saves: the
// idle one's 40000, saved last, must not replace the better score.
TEST_F(WinGame, TwoCopiesNeverLoseTheBetterScore) {
  std::deque<x11_screen::Child> copies;
  const std::string failed =
      two_copies::run({game_,
                       [&](const std::string& tick_log) {
                         copies.emplace_back();
                         copies.back().set(launch({}, {"QUARNEL_TICK_LOG=" + tick_log}, game_));
                         return copies.back().pid();
                       },
                       XWININFO, XDOTOOL});
  for (auto& c : copies) c.stop(10s);
  EXPECT_EQ(failed, "");
}

TEST_F(WinGame, CuesPlayFromAFolderOutsideTheAnsiCodePage) {
  const fs::path prefix = env("WINEPREFIX");
  ASSERT_FALSE(prefix.empty());
  const fs::path folder = prefix / "drive_c" / "ゲーム" / "quarnel";
  fs::remove_all(folder.parent_path());
  fs::create_directories(folder.parent_path());
  fs::copy(game_, folder, fs::copy_options::recursive);
  open_window({}, {"WINEDEBUG=-all,+winmm", "LC_ALL=C.UTF-8"}, folder);
  key("keydown", "space");
  std::this_thread::sleep_for(1500ms);
  key("keyup", "space");
  key("key", "alt+F4");
  EXPECT_TRUE(wait_exit(10s).has_value());
  fs::remove_all(folder.parent_path());
  // Each cue is known in Wine's trace by its RIFF chunk's size, as the
  // file in that folder has it.
  const std::string log = stderr_text();
  auto played = [&](const char* cue) {
    const std::string wave = read(game_ / cue);
    if (wave.size() < 8) return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(wave.data());
    char trace[80];
    std::snprintf(trace, sizeof trace, "ckid=RIFF fccType=WAVE cksize=%08X",
                  b[4] | b[5] << 8 | b[6] << 16 | static_cast<unsigned>(b[7]) << 24);
    int n = 0;
    for (auto at = log.find(trace); at != std::string::npos; at = log.find(trace, at + 1)) ++n;
    return n;
  };
  // Every tick with the paws in plays kone: about 27 in 1.5 s.
  EXPECT_GT(played("kone.wav"), 5) << log.substr(0, 3000);
}

// Double-clicked inside the zip: Explorer runs a copy of quarnel.exe alone
// from a folder under %TEMP% named after the zip. The message says where
// it looked and that the zip must be extracted first.
TEST_F(WinGame, StartedFromInsideTheZipSaysToExtractItFirst) {
  // %TEMP%: Wine 8 puts it in the user's folder.
  fs::path temp;
  for (const auto& user : fs::directory_iterator(fs::path(env("WINEPREFIX")) / "drive_c" / "users"))
    if (temp.empty() && user.path().filename() != "Public" && fs::exists(user.path() / "Temp"))
      temp = user.path() / "Temp";
  ASSERT_FALSE(temp.empty());
  const fs::path folder = temp / "Temp1_quarnel-windows-x86_64.zip" / "quarnel";
  fs::remove_all(folder.parent_path());
  fs::create_directories(folder);
  fs::copy_file(game_ / "quarnel.exe", folder / "quarnel.exe");
  start({}, {}, folder);
  const auto code = expect_error_box();
  fs::remove_all(folder.parent_path());
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 1);
  const std::string err = stderr_text();
  EXPECT_NE(err.find("Extract the zip first"), std::string::npos) << err;
  EXPECT_NE(err.find("\\Temp1_quarnel-windows-x86_64.zip\\quarnel"), std::string::npos) << err;
}

// No Japanese font at all (scripts/test-windows.sh runs this in a fresh
// prefix that sees none): the program's own Mincho draws every label.
TEST_F(WinGame, NoJapaneseFontStillDrawsEveryLabel) {
  open_window();
  int best = -1;
  const std::optional<Screen> moto = moto_screen(&best);
  ASSERT_TRUE(moto);
  for (ui::LabelId id :
       {ui::LabelId::Label3, ui::LabelId::Label4, ui::LabelId::Label5, ui::LabelId::Label6,
        ui::LabelId::Label7, ui::LabelId::Label9, ui::LabelId::Label10})
    EXPECT_GT(ink(*moto, design(id)).count, 20) << ui::kLabelDesign[ui::index(id)].name;
  // The captions shown later are held against the carried font in
  // win32_layer_tests, character by character.
}

// The installer: per user, silent, the best score kept through a second
// install and the uninstall.
class Installer : public WinGame {
 protected:
  fs::path installed() const {
    for (const auto& user :
         fs::directory_iterator(fs::path(env("WINEPREFIX")) / "drive_c" / "users")) {
      const fs::path p = user.path() / "AppData" / "Local" / "Programs" / "Quarnel";
      if (fs::exists(p)) return p;
    }
    return {};
  }
  fs::path shortcut() const {
    for (const auto& user :
         fs::directory_iterator(fs::path(env("WINEPREFIX")) / "drive_c" / "users")) {
      const fs::path p = user.path() / "AppData" / "Roaming" / "Microsoft" / "Windows" /
                         "Start Menu" / "Programs" / "Quarnel.lnk";
      if (fs::exists(p)) return p;
    }
    return {};
  }
  void install() {
    int status = -1;
    const std::string out = wine(quoted(env("QUARNEL_SETUP")) + " /S", &status);
    ASSERT_EQ(status, 0) << out;
  }
  // Runs the installed uninstaller silently and waits for the copy of
  // itself that it runs on from to have finished with the files.
  void uninstall(const fs::path& home) {
    int status = -1;
    const std::string out = wine(quoted((home / "uninstall.exe").string()) + " /S", &status);
    EXPECT_EQ(status, 0) << out;
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until &&
           (fs::exists(home / "uninstall.exe") || fs::exists(home / "quarnel.exe")))
      std::this_thread::sleep_for(200ms);
  }
  // A path in the prefix's drive C as Windows programs name it.
  static std::string on_drive_c(const fs::path& p) {
    std::string w = "C:\\" + fs::relative(p, fs::path(env("WINEPREFIX")) / "drive_c").string();
    for (char& c : w) c = c == '/' ? '\\' : c;
    return w;
  }
};

TEST_F(Installer, InstallsPlaysKeepsTheScoreAndUninstalls) {
  ASSERT_FALSE(env("QUARNEL_SETUP").empty()) << "QUARNEL_SETUP must name the installer";
  install();
  const fs::path home = installed();
  ASSERT_FALSE(home.empty()) << "nothing in %LOCALAPPDATA%\\Programs\\Quarnel";
  for (const char* f : {"quarnel.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY.txt",
                        "quarnel-labels-LICENSE.txt", "neko1.jpg", "neko2.jpg", "back.jpg",
                        "pi.wav", "petan.wav", "kone.wav", "shippai.wav", "uninstall.exe"})
    EXPECT_TRUE(fs::exists(home / f)) << f;
  EXPECT_EQ(read(home / "saitoku.dat"), "0\n");
  EXPECT_FALSE(shortcut().empty()) << "no Start-menu shortcut";
  const std::string entry_key =
      "'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel'";
  const std::string entry = wine("reg query " + entry_key);
  for (const char* value : {"DisplayName", "DisplayVersion", "Publisher", "DisplayIcon",
                            "UninstallString", "The Quarnel authors"})
    EXPECT_NE(entry.find(value), std::string::npos) << value << " missing:\n" << entry;

  // An idle round of the installed game saves 40000 beside it.
  open_window({}, {}, home);
  const auto counted = wait_for(
      [&](const Screen& s) { return ink(s, design(ui::LabelId::Label11)).count > 300; }, 40s);
  EXPECT_TRUE(counted) << "no restart prompt after the round";
  key("key", "alt+F4");
  EXPECT_TRUE(wait_exit(10s).has_value());
  EXPECT_EQ(read(home / "saitoku.dat"), "40000\n");

  install();
  EXPECT_EQ(read(home / "saitoku.dat"), "40000\n") << "installing again lost the best score";

  uninstall(home);
  EXPECT_FALSE(fs::exists(home / "quarnel.exe"));
  EXPECT_FALSE(fs::exists(home / "uninstall.exe"));
  EXPECT_FALSE(fs::exists(home / "back.jpg"));
  EXPECT_EQ(read(home / "saitoku.dat"), "40000\n") << "uninstalling lost the best score";
  EXPECT_TRUE(shortcut().empty()) << "the shortcut stayed";
  EXPECT_EQ(wine("reg query " + entry_key).find("DisplayName"), std::string::npos);
  fs::remove_all(home);
}

// The uninstaller the player started runs on from a copy of itself and
// ends; on a busy machine it may not have ended yet when the copy comes to
// delete its file. Held here for 3 s as a running program holds it, the
// file still goes.
TEST_F(Installer, TheUninstallerStillRemovesItselfWhenItsFileIsBusyAMoment) {
  ASSERT_FALSE(env("QUARNEL_SETUP").empty()) << "QUARNEL_SETUP must name the installer";
  const fs::path holder = fs::path(env("QUARNEL_WINE_DISPLAY")).parent_path() / "hold_file.exe";
  ASSERT_TRUE(fs::exists(holder)) << holder << " (built beside the display probe)";
  install();
  const fs::path home = installed();
  ASSERT_TRUE(fs::exists(home / "uninstall.exe"));
  const fs::path said = fs::path(env("WINEPREFIX")) / "hold_file.out";
  fs::remove(said);
  sh("sh -c " + quoted(wine_command(quoted(holder.string()) + " " +
                                    quoted(on_drive_c(home / "uninstall.exe")) + " 3000") +
                       " >" + quoted(said.string()) + " 2>&1 </dev/null &"));
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until && read(said).find("held") == std::string::npos)
    std::this_thread::sleep_for(100ms);
  ASSERT_NE(read(said).find("held"), std::string::npos)
      << "the holder never held it: " << read(said);
  uninstall(home);
  EXPECT_FALSE(fs::exists(home / "quarnel.exe"));
  EXPECT_FALSE(fs::exists(home / "uninstall.exe")) << "the uninstaller left itself behind";
  EXPECT_TRUE(shortcut().empty()) << "the shortcut stayed";
  fs::remove_all(home);
}

}  // namespace
