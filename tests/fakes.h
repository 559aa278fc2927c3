// Stand-ins for the stage, the speakers, the pictures and the clock, all
// writing into one log so tests can check the order of what happens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "game/strike.h"
#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/frames.h"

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
    log_.push_back(std::string("cue ") + ui::cue_file(cue) + " score=" +
                   controls_.label(ui::LabelId::Label6).text +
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
// permissions or /dev/full.
inline bool can_stage_a_failed_save() {
#ifdef _WIN32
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

}  // namespace testing_fakes
