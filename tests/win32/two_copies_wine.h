// Two copies of quarnel.exe under Wine on one saitoku.dat: both read it
// before either saves; copy A kneads a little and ends first with more than
// a full life's 40000, copy B is left idle and ends last with 40000. The
// higher score must stay. For e2e_wine.cpp, which starts the copies:
//
//   const std::string failed = two_copies::run({game_, start_one, XWININFO, XDOTOOL});
//   EXPECT_EQ(failed, "");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11_screen.h"

namespace two_copies {

struct Setup {
  std::filesystem::path folder;  // the game's folder: both copies' working directory
  // Starts one more copy of quarnel.exe in `folder` with QUARNEL_TICK_LOG
  // set to the given name (relative to the folder); gives its pid.
  std::function<pid_t(const std::string& tick_log)> start;
  std::string xwininfo, xdotool;
};

inline std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The viewable windows named exactly "Quarnel".
inline std::vector<std::string> game_windows(const std::string& xwininfo) {
  std::vector<std::string> ids;
  std::istringstream tree(x11_screen::sh(xwininfo + " -root -tree"));
  for (std::string line; std::getline(tree, line);) {
    if (line.find("\"Quarnel\"") == std::string::npos) continue;
    std::istringstream words(line);
    std::string id;
    words >> id;
    if (x11_screen::sh(xwininfo + " -id " + id).find("IsViewable") != std::string::npos)
      ids.push_back(id);
  }
  return ids;
}

// A window that was not there before, waiting up to 60 s (a first start
// in a fresh prefix is slow).
inline std::string new_window(const std::string& xwininfo, const std::vector<std::string>& old) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    for (const std::string& id : game_windows(xwininfo)) {
      bool known = false;
      for (const std::string& o : old) known = known || o == id;
      if (!known) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return "";
}

// Waits until a copy's round clock has shown 0, then for its count to end.
inline bool round_ended(const std::filesystem::path& ticks) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read(ticks).find(" clock 0\n") == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // 40 counting ticks of 55 ms, with room for a loaded machine.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  return true;
}

// Empty when the better score stayed; else what went wrong.
inline std::string run(const Setup& s) {
  const std::filesystem::path best = s.folder / "saitoku.dat";
  std::ofstream(best, std::ios::binary) << "0\n";
  s.start("a.ticks");
  const std::string a = new_window(s.xwininfo, {});
  if (a.empty()) return "copy A shows no window";
  s.start("b.ticks");
  if (new_window(s.xwininfo, {a}).empty()) return "copy B shows no window";

  // Both have read 0. A few ticks of kneading in A; one miss in them would
  // leave A below 40000, so the test then plays that copy's part itself.
  x11_screen::sh(s.xdotool + " windowfocus --sync " + a + " keydown space");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  x11_screen::sh(s.xdotool + " keyup space");

  if (!round_ended(s.folder / "a.ticks")) return "copy A's round did not end";
  std::string after_a = read(best);
  if (after_a.empty() || after_a.find_first_not_of("0123456789\n") != std::string::npos)
    return "after copy A the file holds \"" + after_a + "\"";
  if (std::stol(after_a) <= 40000) {
    after_a = "76000\n";
    std::ofstream(best, std::ios::binary) << after_a;
  }
  if (!round_ended(s.folder / "b.ticks")) return "copy B's round did not end";
  const std::string now = read(best);
  if (now != after_a)
    return "copy B's 40000 replaced the better score: the file holds \"" + now + "\"";
  return "";
}

}  // namespace two_copies
