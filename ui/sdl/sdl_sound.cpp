#include "ui/sdl/sdl_sound.h"

#include <SDL.h>

#include <utility>
#include <vector>

namespace ui::sdl {

// Small device buffer: a cue that cuts off another is heard within ~12 ms.
constexpr int kDeviceSamples = 512;

SdlSound::SdlSound(std::string program_dir) : dir_(std::move(program_dir)) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceSamples;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  freq_ = have.freq;
  format_ = have.format;
  channels_ = have.channels;
  SDL_PauseAudioDevice(device_, 0);
}

SdlSound::~SdlSound() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::play(Cue cue) {
  if (device_ == 0) return;
  const std::string path = cue_path(dir_, cue);
  SDL_AudioSpec wav{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &wav, &data, &length)) return;

  SDL_AudioCVT cvt{};
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, format_, channels_,
                        freq_) < 0) {
    SDL_FreeWAV(data);
    return;
  }
  // Only a file in another format than the device's needs a converted copy.
  std::vector<Uint8> converted;
  const Uint8* out = data;
  Uint32 out_length = length;
  if (cvt.needed) {
    converted.resize(static_cast<std::size_t>(length) * cvt.len_mult);
    SDL_memcpy(converted.data(), data, length);
    cvt.buf = converted.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) != 0) {
      SDL_FreeWAV(data);
      return;
    }
    out = converted.data();
    out_length = static_cast<Uint32>(cvt.len_cvt);
  }

  // At most one cue sounds: the new one replaces whatever is still queued.
  SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, out, out_length);
  SDL_FreeWAV(data);
}

std::unique_ptr<SoundSink> make_sound(std::string program_dir) {
  return std::make_unique<SdlSound>(std::move(program_dir));
}

}  // namespace ui::sdl
