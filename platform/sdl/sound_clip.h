// What both sound outputs share: a cue read afresh from its file into the
// output's own format, and the splice that replaces the sounding cue with
// the next one without a click. No SDL type in this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui::sdl {

// Signed 16-bit samples in the machine's byte order, channels interleaved.
struct PcmFormat {
  int rate = 44100;
  int channels = 2;
};
using Pcm = std::vector<std::int16_t>;

// The whole file at `path`, decoded and converted to `format`. Nothing for a
// missing, unreadable or undecodable file, or one that is not a regular file
// (a FIFO must not hang the game).
std::optional<Pcm> load_cue(const std::string& path, PcmFormat format);

// Frees what SDL keeps for the calling thread (its error text), which SDL
// itself frees only for threads it started.
void forget_thread_errors();

// A cut-off fades the old sound out over this many frames (2.5 ms) instead
// of dropping it from full level to nothing.
int fade_frames(int rate);

// What plays from frame `at` of `old` on: the rest of `old` fading out over
// `fade` frames, with `next` (which may be empty) starting at once on top.
// The first frame continues `old` without a jump; whatever is left of `old`
// after the fade is dropped.
Pcm splice(const Pcm& old, std::size_t at, const Pcm& next, int channels, int fade);

}  // namespace ui::sdl
