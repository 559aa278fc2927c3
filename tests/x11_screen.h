// What the end-to-end tests need from the X server they run in: shell
// commands with a time limit, and screenshots read from xwd's dump. Shared by
// the Linux and the Windows (under Wine) end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/controls.h"
#include "ui/image.h"

namespace x11_screen {

// Runs `command` through the shell, with `seconds` at most (20: no X tool
// may hang a test for long). Gives its output, and its exit code through
// `status`.
inline std::string sh(const std::string& command, int* status = nullptr, int seconds = 20) {
  std::string out;
  FILE* p = ::popen(("timeout " + std::to_string(seconds) + " " + command).c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// A screenshot of the whole screen.
struct Screen {
  int width = 0, height = 0;
  std::vector<ui::Pixel> px;
  ui::Pixel at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

inline std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Empty when xwd gave nothing readable.
inline Screen screenshot(const std::string& xwd) {
  const std::string dump = sh(xwd + " -root -silent");
  Screen s;
  if (dump.size() < 100) return s;
  const auto* d = reinterpret_cast<const unsigned char*>(dump.data());
  const std::uint32_t header = be32(d), bpp = be32(d + 44), line = be32(d + 48);
  const std::uint32_t order = be32(d + 28), ncolors = be32(d + 76);
  s.width = static_cast<int>(be32(d + 16));
  s.height = static_cast<int>(be32(d + 20));
  const std::size_t start = header + ncolors * 12;
  // While a window of another visual is up, xwd packs 24-bit pixels into
  // lines still padded for 32.
  const std::uint32_t bytes = bpp / 8;
  if (s.width <= 0 || (bytes != 3 && bytes != 4) || line < std::uint32_t(s.width) * bytes ||
      dump.size() < start + std::size_t(line) * s.height) {
    return Screen{};
  }
  s.px.resize(static_cast<std::size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const unsigned char* p = d + start + std::size_t(y) * line + std::size_t(x) * bytes;
      const std::uint32_t v = order == 0 ? (p[0] | p[1] << 8 | p[2] << 16)
                                         : (bytes == 4 ? be32(p) : (p[0] << 16 | p[1] << 8 | p[2]));
      s.px[static_cast<std::size_t>(y) * s.width + x] = 0xFF000000u | (v & 0xFFFFFF);
    }
  }
  return s;
}

// The id of a mapped window with exactly this name, waiting up to `wait`.
// Read from the window tree: a message box sets its name in a way xdotool's
// search does not see.
inline std::string find_window(const std::string& xwininfo, const std::string& name,
                               std::chrono::milliseconds wait) {
  const std::string quoted = "\"" + name + "\"";
  const auto until = std::chrono::steady_clock::now() + wait;
  do {
    std::istringstream tree(sh(xwininfo + " -root -tree"));
    for (std::string line; std::getline(tree, line);) {
      if (line.find(quoted) == std::string::npos || line.find("0x") == std::string::npos) continue;
      std::istringstream words(line);
      std::string id;
      words >> id;
      if (sh(xwininfo + " -id " + id).find("IsViewable") != std::string::npos) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return "";
}

// The number after `key` in xwininfo's report, -1 when it is not there.
inline int field(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

inline ui::Rect design(ui::LabelId id) { return ui::kLabelDesign[ui::index(id)].rect; }

// What a label draws over the stage: the pixels of its rectangle that differ
// from the frame behind them.
struct Ink {
  int count = 0;
  int right = -1;  // rightmost column touched
};

// The game's stage as screenshots show it: where it is on the screen, the
// four frames it can show, and how close a pixel must be to count as equal
// (0 where the expected frames come from the same decoder as the game's).
class StageView {
 protected:
  ui::Pixel stage(const Screen& s, int x, int y) const {
    return s.at(origin_x_ + x, origin_y_ + y);
  }
  bool matches(ui::Pixel a, ui::Pixel b) const {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
      if (d > tolerance_ || d < -tolerance_) return false;
    }
    return true;
  }
  // Taking the frame that fits best: a strike may have left any of the four.
  // `keep` narrows it to pixels of one colour, where labels overlap.
  Ink ink(const Screen& s, ui::Rect r, bool (*keep)(ui::Pixel) = nullptr) const {
    Ink best{1 << 30, -1};
    for (const ui::Image32& frame : frames_) {
      Ink here;
      for (int y = r.y; y < r.bottom(); ++y)
        for (int x = r.x; x < r.right(); ++x)
          if (!matches(stage(s, x, y), frame.at(x, y)) && (!keep || keep(stage(s, x, y)))) {
            ++here.count;
            here.right = std::max(here.right, x);
          }
      if (here.count < best.count) best = here;
    }
    return best;
  }
  // The red end caption, told from the white miss caption that can float
  // through its rectangle.
  Ink end_caption(const Screen& s) const {
    return ink(s, design(ui::LabelId::Label8), [](ui::Pixel p) {
      return (p >> 16 & 255) > 160 && (p >> 8 & 255) < 90 && (p & 255) < 90;
    });
  }
  // The best score's rectangle above the rows the end caption shares.
  static ui::Rect best_score() {
    ui::Rect r = design(ui::LabelId::Label10);
    r.h = design(ui::LabelId::Label8).y - r.y;
    return r;
  }
  int bar_width(const Screen& s) const {
    const ui::Rect bar = design(ui::LabelId::Label2);
    int w = 0;
    while (w < 420 && stage(s, bar.x + w, bar.y + 8) == ui::rgb(0, 0, 192)) ++w;
    return w;
  }
  // Polls screenshots until `ok` holds or time runs out.
  template <typename F>
  std::optional<Screen> wait_for(const std::string& xwd, F ok,
                                 std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
      Screen s = screenshot(xwd);
      if (!s.px.empty() && ok(s)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }

  std::array<ui::Image32, 4> frames_;
  int origin_x_ = 0, origin_y_ = 0;
  int tolerance_ = 0;
};

// A child process of the test, waited for without blocking.
class Child {
 public:
  pid_t pid() const { return pid_; }
  void set(pid_t pid) { pid_ = pid; }
  // Its exit code; nothing when it did not end within `wait`.
  std::optional<int> wait_exit(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
      int status = 0;
      if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }
  // SIGTERM, then SIGKILL after `grace`.
  void stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(grace)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace x11_screen
