// The cues: handed to the player thread, play() never waits for the player,
// a cue handed over while the player is busy replaces the one still
// waiting, and the path is the program's folder in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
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

TEST(WinSound, TheSystemPlayerGoesQuietForAMissingFile) {
  // No such cues beside the tests: SND_NODEFAULT keeps it silent, and
  // neither play() nor the destructor waits on the player.
  ui::win32::WinSound sound;
  for (int i = 0; i < 20; ++i) sound.play(static_cast<ui::Cue>(i % 4));
}

}  // namespace
