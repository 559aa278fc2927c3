// What the sound tests share: recordings of what came out, the game's way
// of playing cues, and child processes (sound servers, recorders).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/cues.h"

extern char** environ;

namespace sound_testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kFullScale = 32768.0;

struct Recording {
  std::vector<std::int16_t> samples;
  int channels = 1;

  // Seconds from the first to the last sample louder than the noise floor.
  double loud_seconds() const {
    long first = -1, last = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (std::abs(samples[i]) > 300) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
    }
    if (first < 0) return 0;
    return static_cast<double>(last - first) / channels / kRate;
  }
  bool any_sound() const { return loud_seconds() > 0 || peak() > 300; }
  int peak() const {
    int p = 0;
    for (std::int16_t v : samples) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
  }
  // The largest change from one sample to the next of the same channel, as
  // a share of full scale: a click shows up as a jump.
  double largest_jump() const { return std::abs(step(jump_at())) / kFullScale; }
  std::size_t jump_at() const {
    std::size_t at = 0;
    for (std::size_t i = static_cast<std::size_t>(channels); i < samples.size(); ++i)
      if (std::abs(step(i)) > std::abs(step(at))) at = i;
    return at;
  }
  int step(std::size_t i) const {
    const auto ch = static_cast<std::size_t>(channels);
    return i < ch ? 0 : samples[i] - samples[i - ch];
  }
  // The samples around the largest jump, for a failure message.
  std::string around_jump() const {
    const std::size_t at = jump_at();
    std::string s = "at " + std::to_string(static_cast<double>(at) / channels / kRate) + " s:";
    for (std::size_t i = at >= 8u * channels ? at - 8u * channels : 0;
         i < std::min(samples.size(), at + 8u * channels); i += static_cast<std::size_t>(channels))
      s += " " + std::to_string(samples[i]);
    return s;
  }
};

inline Recording read_raw(const fs::path& path, int channels) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  Recording r;
  r.channels = channels;
  r.samples.resize(raw.size() / 2);
  std::memcpy(r.samples.data(), raw.data(), r.samples.size() * 2);
  return r;
}

// Space held: a knead every 55 ms frame tick, and about once a second the
// mallet lands on the paws (the strike, then the miss, in the same tick).
inline void hold_space(ui::SoundSink& sound, std::chrono::milliseconds how_long) {
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 0; tick * 55ms < how_long; ++tick) {
    std::this_thread::sleep_until(start + tick * 55ms);
    if (tick % 18 == 17) {
      sound.play(ui::Cue::petan);
      sound.play(ui::Cue::shippai);
    } else {
      sound.play(ui::Cue::kone);
    }
  }
}

inline std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t p = 0; p <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', p), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(p, colon - p)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    p = colon + 1;
  }
  return "";
}

// Starts a program with extra environment entries, stdout to a file and
// stderr to another.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& out, const std::string& err = "/dev/null") {
  std::vector<std::string> all_env(env);
  for (char** e = environ; *e; ++e) all_env.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : all_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline void end_process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace sound_testing
