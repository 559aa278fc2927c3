#include "platform/sdl/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sdl/sound_clip.h"
#ifdef QUARNEL_HAVE_PULSE
#include "platform/sdl/pulse_sound.h"
#endif

extern "C" {
// ALSA's error handler, as its documentation declares it; ALSA's headers
// are not needed for one call made through dlsym.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
static void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}
}

namespace ui::sdl {
namespace {

// Without a sound card ALSA prints its failures to stderr, eight lines of
// them, while SDL only tries it. The handler is ALSA's own, for this process
// only; the library stays loaded, as SDL loads the same one.
void quiet_alsa() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(lib, "snd_lib_error_set_handler")))
      set(&quiet_alsa_error);
  });
}

}  // namespace

// Small device buffer: a cue that cuts off another is heard within ~12 ms.
constexpr int kDeviceSamples = 512;

struct SdlSound::Device {
  std::thread opener;
  std::mutex mu;
  std::condition_variable cv;
  bool settled = false;
  // Set once by the opener; format is written before id.
  std::atomic<SDL_AudioDeviceID> id{0};
  PcmFormat format;
  // What was queued last (event thread only).
  Pcm queued;

  void open() {
    // Opening can take a while, and giving up (SDL_QuitSubSystem) longer
    // still: both happen here, off the event thread.
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = 44100;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = kDeviceSamples;
      SDL_AudioSpec have{};
      const SDL_AudioDeviceID dev =
          SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
      if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      } else {
        format = {have.freq, have.channels};
        SDL_PauseAudioDevice(dev, 0);
        id.store(dev, std::memory_order_release);
      }
    }
    forget_thread_errors();
    {
      std::lock_guard<std::mutex> lock(mu);
      settled = true;
    }
    cv.notify_all();
  }
};

SdlSound::SdlSound(std::string program_dir)
    : dir_(std::move(program_dir)), device_(std::make_unique<Device>()) {
  device_->opener = std::thread([d = device_.get()] { d->open(); });
}

SdlSound::~SdlSound() {
  device_->opener.join();
  const SDL_AudioDeviceID dev = device_->id.load(std::memory_order_acquire);
  if (dev == 0) return;
  SDL_CloseAudioDevice(dev);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::wait_ready() {
  std::unique_lock<std::mutex> lock(device_->mu);
  device_->cv.wait(lock, [&] { return device_->settled; });
  return device_->id.load(std::memory_order_acquire) != 0;
}

void SdlSound::play(Cue cue) {
  const SDL_AudioDeviceID dev = device_->id.load(std::memory_order_acquire);
  if (dev == 0) return;
  const PcmFormat format = device_->format;
  const std::optional<Pcm> next = load_cue(cue_path(dir_, cue), format);
  const auto frame_bytes = static_cast<Uint32>(2 * format.channels);

  // With the device locked, the queue shows exactly where the sounding cue
  // has got to, so the fade continues it sample for sample.
  SDL_LockAudioDevice(dev);
  Pcm& queued = device_->queued;
  const Uint32 left = SDL_GetQueuedAudioSize(dev) / frame_bytes;
  const std::size_t frames = queued.size() / static_cast<std::size_t>(format.channels);
  // Two plays with no device buffer taken between them (a strike and a
  // miss in one tick) splice at the very start of what was queued.
  const std::size_t at = frames - std::min<std::size_t>(left, frames);
  Pcm out = splice(queued, at, next ? *next : Pcm{}, format.channels, fade_frames(format.rate));
  SDL_ClearQueuedAudio(dev);
  if (!out.empty() &&
      SDL_QueueAudio(dev, out.data(), static_cast<Uint32>(out.size() * sizeof out[0])) != 0) {
    out.clear();
  }
  queued = std::move(out);
  SDL_UnlockAudioDevice(dev);
}

namespace {

#ifdef QUARNEL_HAVE_PULSE
// A sound server when one answers, else SDL's output. Plays before either is
// ready are dropped.
class ServerFirst final : public SoundSink {
 public:
  explicit ServerFirst(std::string dir)
      : dir_(std::move(dir)), pulse_(std::make_unique<PulseSound>(dir_)) {
    chooser_ = std::thread([this] { choose(); });
  }
  ~ServerFirst() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      if (pulse_) pulse_->cancel();
    }
    chooser_.join();
  }
  void play(Cue cue) override {
    if (SoundSink* out = active_.load(std::memory_order_acquire)) out->play(cue);
  }

 private:
  // Without a server at the start SDL's output is tried; when it has no
  // device either, the server output stays, seeking a server at later cues.
  void choose() {
    if (pulse_->wait_ready()) {
      active_.store(pulse_.get(), std::memory_order_release);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
    }
    auto sdl = std::make_unique<SdlSound>(dir_);
    if (!sdl->wait_ready()) {
      sdl.reset();
      active_.store(pulse_.get(), std::memory_order_release);
      return;
    }
    std::unique_ptr<PulseSound> gone;
    {
      std::lock_guard<std::mutex> lock(mu_);
      gone = std::move(pulse_);
    }
    gone.reset();
    sdl_ = std::move(sdl);
    active_.store(sdl_.get(), std::memory_order_release);
  }

  std::string dir_;
  std::mutex mu_;
  bool stopping_ = false;
  std::unique_ptr<PulseSound> pulse_;
  std::unique_ptr<SdlSound> sdl_;
  std::atomic<SoundSink*> active_{nullptr};
  std::thread chooser_;
};

// An SDL_AUDIODRIVER that names another driver (the tests' "disk", say)
// is meant for SDL.
bool server_allowed() {
  const char* driver = SDL_getenv("SDL_AUDIODRIVER");
  if (!driver || !*driver) return true;
  return std::strstr(driver, "pulse") != nullptr;
}
#endif

}  // namespace

std::unique_ptr<SoundSink> make_sound(std::string program_dir) {
#ifdef QUARNEL_HAVE_PULSE
  if (server_allowed()) return std::make_unique<ServerFirst>(std::move(program_dir));
#endif
  return std::make_unique<SdlSound>(std::move(program_dir));
}

}  // namespace ui::sdl
