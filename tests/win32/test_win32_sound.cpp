// The cues: handed to the player thread, play() never waits for the player,
// a cue handed over while the player is busy replaces the one still
// waiting, and the path is the program's folder in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32_sound.h"

namespace {

// A player that holds each play until the test lets it go.
class HeldPlayer {
 public:
  void operator()(const std::wstring& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    started_.push_back(path);
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ >= started_.size(); });
  }
  void release_one() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void release_all() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = 1 << 20;
    changed_.notify_all();
  }
  // Waits until the player has started `n` plays; what it was handed.
  std::vector<std::wstring> wait_started(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= n; });
    return started_;
  }
  std::size_t started() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return started_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::wstring> started_;
  std::size_t released_ = 0;
};

std::wstring program_dir() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

TEST(WinSound, PlayReturnsWhileThePlayerIsStillBusyAndTheLastCueWaitingWins) {
  HeldPlayer held;
  {
    ui::win32::WinSound sound([&](const std::wstring& p) { held(p); });
    sound.play(ui::Cue::pi);
    // The player holds pi; these calls return all the same.
    EXPECT_EQ(held.wait_started(1).back(), program_dir() + L"\\pi.wav");
    sound.play(ui::Cue::petan);
    sound.play(ui::Cue::kone);
    sound.play(ui::Cue::shippai);
    EXPECT_EQ(held.started(), 1u) << "a cue played before the one sounding was let go";
    held.release_one();
    // petan and kone were cut before they began; shippai plays.
    EXPECT_EQ(held.wait_started(2).back(), program_dir() + L"\\shippai.wav");
    held.release_all();
  }
  EXPECT_EQ(held.started(), 2u);
}

// What reaches the wave output: a cue's own bytes, and for a file that is
// not there silence, which cuts off the cue sounding; never another sound.
TEST(WinSound, TheSystemPlayerGoesQuietForAMissingFile) {
  const std::wstring dir = program_dir();
  const std::string bytes = "RIFF, the test's own cue: any bytes will do";
  const std::wstring cue = dir + L"\\test-cue-present.wav";
  FILE* f = ::_wfopen(cue.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::vector<std::string> heard;
  const ui::win32::WaveOutput out = [&](std::string* wave) {
    heard.push_back(wave ? *wave : "(silence)");
  };
  ui::win32::play_cue_file(cue, out);
  ui::win32::play_cue_file(dir + L"\\test-cue-missing.wav", out);
  ::DeleteFileW(cue.c_str());
  EXPECT_EQ(heard, (std::vector<std::string>{bytes, "(silence)"}));
}

TEST(WinSound, WithTheSystemPlayerNeitherPlayNorTheEndWaits) {
  // No such cues beside the tests: each play is silence.
  ui::win32::WinSound sound;
  for (int i = 0; i < 20; ++i) sound.play(static_cast<ui::Cue>(i % 4));
}

}  // namespace
