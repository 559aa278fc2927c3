// The cues through the system's own wave player, on a thread of their own.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ui/cues.h"

namespace ui::win32 {

// What the system player hands to the wave output: a cue's bytes to sound
// now, cutting off the one sounding (the output may keep them), or
// nothing: silence.
using WaveOutput = std::function<void(std::string* wave)>;

// The system player's part before the output: the cue's file read through
// its UTF-16 path. A file that cannot be read is silence, as the system's
// own player stops the sounding cue before it finds the new file missing.
void play_cue_file(const std::wstring& path, const WaveOutput& out);

class WinSound final : public SoundSink {
 public:
  // Plays a file's UTF-16 path; blocking is allowed, it runs on the player
  // thread.
  using Player = std::function<void(const std::wstring& path)>;

  // The system's player: the file read through its UTF-16 path, then
  // PlaySoundW from memory, asynchronous, no default sound, so a new cue
  // cuts off the one sounding and a missing file is silent.
  WinSound();
  // Another player, for tests.
  explicit WinSound(Player player);
  // Stops the thread and any cue still sounding.
  ~WinSound() override;
  WinSound(const WinSound&) = delete;
  WinSound& operator=(const WinSound&) = delete;

  // "<program's directory>\<cue>.wav", built anew for each play, handed to
  // the player thread; returns at once. A cue handed over before the
  // thread took the last one replaces it: it would have cut it off anyway.
  void play(Cue cue) override;

 private:
  void run();

  Player player_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::wstring> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ui::win32
