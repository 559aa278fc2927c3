// Stand-ins for the stage, the speakers, the pictures and the clock, all
// writing into one log so tests can check the order of what happens.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "game/strike.h"
#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/frames.h"
#include "ui/pictures.h"
#include "ui/stage.h"

namespace testing_fakes {

using Log = std::vector<std::string>;

class RecordingStage final : public ui::FrameDrawer {
 public:
  explicit RecordingStage(Log& log) : log_(log) {}
  void draw(ui::Frame f) override { log_.push_back(std::string("frame ") + ui::frame(f).name); }

 private:
  Log& log_;
};

// Logs each cue with the score text and life bar width it was played at, so
// the place of the cue among a procedure's steps shows in the log.
class RecordingSound final : public ui::SoundSink {
 public:
  RecordingSound(Log& log, const ui::Controls& controls) : log_(log), controls_(controls) {}
  void play(ui::Cue cue) override {
    log_.push_back(std::string("cue ") + ui::cue_file(cue) +
                   " score=" + controls_.label(ui::LabelId::Label6).text +
                   " life=" + std::to_string(controls_.width(ui::LabelId::Label2)) +
                   (controls_.label(ui::LabelId::Label1).shown ? " caption" : ""));
  }

 private:
  Log& log_;
  const ui::Controls& controls_;
};

class FakePictures final : public ui::PictureSource {
 public:
  explicit FakePictures(Log& log) : log_(log) {}
  ui::Image32 load(const std::string& file) override {
    log_.push_back("picture " + file);
    return ui::Image32(4, 4);
  }

 private:
  Log& log_;
};

// A clock whose readings give a strike, or not, as the test asks.
class ScriptedClock final : public game::Clock {
 public:
  bool strike = false;
  std::uint64_t now = 1'700'000'000'000'000'000ull;
  std::uint64_t time_of_day_ns() override {
    do {
      now += 55'000'000;  // one frame tick later
    } while ((game::strike_value(now) == 1) != strike);
    return now;
  }
};

// Runs a test in its own empty working directory.
class TempDir {
 public:
  TempDir() {
    old_ = std::filesystem::current_path();
    // Portable: mkdtemp is not on every system the tests run on.
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    do {
      path_ = base / ("quarnel-test-" + std::to_string(rd()));
    } while (!std::filesystem::create_directory(path_));
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

// Whether the save-failure cases can be staged here: they need POSIX
// processes and limits (fork, setrlimit), which the browser has not.
inline bool can_stage_a_failed_save() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  return false;
#else
  return true;
#endif
}

inline bool running_as_root() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifndef _WIN32
// The user a root test runs its unprivileged cases as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

struct ChildResult {
  bool exited = false;  // ended by _exit, not by a signal
  int code = -1;
  std::string said;  // what the body returned, or "threw: WHAT"
};

// Runs `body` in a forked child, so it may change limits, signals and its
// user without touching the test; the child never returns into the test.
// `unprivileged`: when the test runs as root, the child becomes nobody first
// (permissions mean nothing to root).
inline ChildResult in_child(const std::function<std::string()>& body, bool unprivileged = false) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      said = "cannot become nobody";
    } else {
      try {
        said = body();
      } catch (const std::exception& e) {
        said = std::string("threw: ") + e.what();
      }
    }
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t n = ::write(fds[1], said.data() + at, said.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no atexit handlers, no leak check of the copied test
  }
  ::close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    r.said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    r.exited = true;
    r.code = WEXITSTATUS(status);
  }
  return r;
}
#endif

// The names in `dir` other than `keep`: what a save may have left behind.
inline std::vector<std::string> other_entries(const std::filesystem::path& dir,
                                              const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    bool kept = false;
    for (const auto& k : keep) kept = kept || k == name;
    if (!kept) out.push_back(name);
  }
  return out;
}

}  // namespace testing_fakes
