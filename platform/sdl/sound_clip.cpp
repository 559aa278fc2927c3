/*
 * Turns a cue's WAV file into 16-bit samples in the device's format, and joins a new cue to the
 * one still sounding. load_cue reads the whole file into memory and has SDL parse and convert it;
 * splice then mixes the old cue's fading tail over the start of the new one. No state is kept
 * between calls.
 */
#include "platform/sdl/sound_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ui::sdl {
namespace {

// Far above any cue; keeps a stray huge file from stalling a play.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
constexpr double kPi = 3.14159265358979323846;

// The error_code overloads report failure without throwing. The size limit also keeps the later
// cast to int in range, and a short read is trimmed to the bytes that arrived.
std::optional<std::string> read_regular_file(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::optional<Pcm> load_cue(const std::string& path, PcmFormat format) {
  const std::optional<std::string> bytes = read_regular_file(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (!rw) return std::nullopt;
  SDL_AudioSpec wav{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close rw, on failure too.
  if (!SDL_LoadWAV_RW(rw, 1, &wav, &data, &length)) return std::nullopt;

  // SDL_AudioCVT converts the whole cue in one go, tail included.
  std::optional<Pcm> out;
  SDL_AudioCVT cvt{};
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS,
                        static_cast<Uint8>(format.channels), format.rate) >= 0) {
    // SDL converts in place, so the buffer needs room for the largest intermediate size, len times
    // len_mult; len_cvt then gives the final byte count.
    std::vector<Uint8> buf(static_cast<std::size_t>(length) *
                           static_cast<std::size_t>(cvt.len_mult));
    std::copy(data, data + length, buf.begin());
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) == 0) {
      const auto frame_bytes = static_cast<std::size_t>(2 * format.channels);
      const std::size_t frames = static_cast<std::size_t>(cvt.len_cvt) / frame_bytes;
      Pcm pcm(frames * static_cast<std::size_t>(format.channels));
      std::memcpy(pcm.data(), buf.data(), pcm.size() * sizeof pcm[0]);
      out = std::move(pcm);
    }
  }
  SDL_FreeWAV(data);
  return out;
}

// Frees SDL's per-thread storage, which SDL does not do by itself for a std::thread.
void forget_thread_errors() { SDL_TLSCleanup(); }

// 2.5 ms in frames: 44100 Hz gives 110. At least 1, because splice divides by it.
int fade_frames(int rate) { return std::max(1, static_cast<int>(std::lround(rate * 0.0025))); }

// With 1000 old frames, at 950 and fade 110, only 50 frames remain to fade. An empty next yields
// just that tail; at past the end yields next unchanged.
Pcm splice(const Pcm& old, std::size_t at, const Pcm& next, int channels, int fade) {
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t old_frames = old.size() / ch;
  const std::size_t tail = at < old_frames ? std::min<std::size_t>(fade, old_frames - at) : 0;
  Pcm out(std::max(next.size(), tail * ch));
  std::copy(next.begin(), next.end(), out.begin());
  for (std::size_t j = 0; j < tail; ++j) {
    // Raised cosine from just under 1 to just over 0: smooth at both ends.
    const double gain = 0.5 + 0.5 * std::cos(kPi * (static_cast<double>(j) + 0.5) / fade);
    for (std::size_t c = 0; c < ch; ++c) {
      // Clamping keeps a loud sum from wrapping: 30000 + 10000 becomes 32767.
      const double v = out[j * ch + c] + gain * old[(at + j) * ch + c];
      out[j * ch + c] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
  }
  return out;
}

}  // namespace ui::sdl
