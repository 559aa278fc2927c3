#include "platform/win32/win32_sound.h"

// <windows.h> first: the others build on it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <exception>
#include <string>
#include <utility>

#include "os/os.h"
#include "platform/win32/win32_text.h"

namespace ui::win32 {

namespace {

// Far more than any cue; a bigger file is not one of ours.
constexpr std::size_t kMaxCueBytes = 16u << 20;

// The cue sounding now: the system player reads it from here until the next
// play has stopped it.
std::string sounding;

void play_file(const std::wstring& path) {
  play_cue_file(path, [](std::string* wave) {
    if (!wave) {
      ::PlaySoundW(nullptr, nullptr, 0);
      sounding.clear();
      return;
    }
    // Blocks while it opens the device (12-15 ms under Wine), which is why
    // it runs off the event thread; it stops the cue sounding before it
    // returns.
    ::PlaySoundW(reinterpret_cast<LPCWSTR>(wave->data()), nullptr,
                 SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
    sounding.swap(*wave);
  });
}

}  // namespace

void play_cue_file(const std::wstring& path, const WaveOutput& out) {
  // Read here rather than by the system player: some players (Wine's) take
  // the file name through the ANSI code page, which loses a folder name
  // outside it.
  std::string wave;
  try {
    wave = os::read_prefix(utf8(path), kMaxCueBytes);
  } catch (const std::exception&) {
    out(nullptr);
    return;
  }
  out(&wave);
}

WinSound::WinSound() : WinSound(play_file) {}

WinSound::WinSound(Player player) : player_(std::move(player)), thread_([this] { run(); }) {}

WinSound::~WinSound() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Stopped before the memory it plays from goes.
  ::PlaySoundW(nullptr, nullptr, 0);
}

void WinSound::play(Cue cue) {
  std::wstring path = widen(cue_path(os::program_dir(), cue));
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(path);
  }
  wake_.notify_one();
}

void WinSound::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pending_; });
    if (stopping_) return;
    const std::wstring path = std::move(*pending_);
    pending_.reset();
    lock.unlock();
    player_(path);
    lock.lock();
  }
}

}  // namespace ui::win32
