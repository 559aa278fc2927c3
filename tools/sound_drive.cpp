// sound_drive: plays the cues the way the game does, for measuring what the
// sound output costs and how late a cue starts. It asserts nothing.
//
//   sound_drive DIR BACKEND PATTERN SECONDS [--watch PID]...
//   sound_drive DIR BACKEND delay COUNT
//   sound_drive DIR BACKEND cuts COUNT
//   sound_drive DIR BACKEND lifetime COUNT
//
// DIR holds the cue files. BACKEND is none (no sound object at all), sdl (the
// SDL audio queue), pulse (the PulseAudio stream) or auto (what the game
// picks). PATTERN is idle (a strike about once a second), space (Space
// held: a knead every 55 ms tick, a strike and a miss about once a second)
// or end (the end screen: the closing count's beeps, then nothing; measured
// from 5 s after the last beep). After the backend has had a second to open,
// it runs SECONDS and prints the CPU time it used as a share of one core,
// and that of the processes PID together if given.
//
// delay plays COUNT beeps, half from silence and half cutting off a quiet
// sounding cue, records the default source (a null sink's monitor) and prints
// the time from each play call to the first loud sample there. It writes its
// own test cues into a scratch directory, so DIR is unused.
//
// cuts plays the miss and cuts it off with a knead COUNT times, and prints
// the largest step between two samples at the source: the click of a cut.
// With SOUND_DRIVE_DUMP=FILE it also writes what it recorded there (raw
// 16-bit mono at 44.1 kHz).
//
// lifetime creates and destroys the backend COUNT times and prints how long
// the game's start and exit wait for it.

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_sound.h"
#include "ui/cues.h"
#ifdef QUARNEL_HAVE_PULSE
#include "platform/sdl/pulse_sound.h"
#endif

namespace {

using ui::Cue;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void sleep_until_ns(std::int64_t t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t / 1000000000);
  ts.tv_nsec = static_cast<long>(t % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(
      stderr,
      "sound_drive: %s\n"
      "usage: sound_drive DIR none|sdl|pulse|auto idle|space|end SECONDS [--watch PID]...\n"
      "       sound_drive DIR sdl|pulse|auto delay|cuts|lifetime COUNT\n",
      why);
  std::exit(2);
}

std::unique_ptr<ui::SoundSink> make_backend(const std::string& name, const std::string& dir) {
  if (name == "none") return nullptr;
  if (name == "sdl") return std::make_unique<ui::sdl::SdlSound>(dir);
  if (name == "auto") return ui::sdl::make_sound(dir);
#ifdef QUARNEL_HAVE_PULSE
  if (name == "pulse") return std::make_unique<ui::sdl::PulseSound>(dir);
#endif
  usage(("unknown backend " + name).c_str());
}

double cpu_seconds_self() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc; negative if unreadable.
double cpu_seconds_of(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the command name: state is field 3, utime 14, stime 15.
  std::vector<std::string> f;
  std::size_t p = close + 2;
  while (p < stat.size()) {
    const auto sp = stat.find(' ', p);
    f.push_back(stat.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
    if (sp == std::string::npos) break;
    p = sp + 1;
  }
  if (f.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / ticks;
}

// The processes' CPU seconds together; negative if one is unreadable.
double cpu_seconds_of(const std::vector<long>& pids) {
  double sum = 0;
  for (long pid : pids) {
    const double t = cpu_seconds_of(pid);
    if (t < 0) return -1;
    sum += t;
  }
  return sum;
}

int run_pattern(const std::string& dir, const std::string& backend, const std::string& pattern,
                double seconds, const std::vector<long>& watch) {
  if (pattern != "idle" && pattern != "space" && pattern != "end")
    usage(("unknown pattern " + pattern).c_str());
  auto sink = make_backend(backend, dir);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let it open

  constexpr std::int64_t kTickNs = 55'000'000;  // the game's frame tick
  constexpr int kStrikeTicks = 18;              // about one strike a second
  if (pattern == "end") {
    // The closing count: a beep a tick, then the stream should come to rest.
    for (int n = 0; n < 20; ++n) {
      if (sink) sink->play(Cue::pi);
      std::this_thread::sleep_for(std::chrono::nanoseconds(kTickNs));
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  const std::int64_t start = now_ns();
  const double cpu0 = cpu_seconds_self();
  const double watch0 = watch.empty() ? -1 : cpu_seconds_of(watch);
  const auto ticks = static_cast<long>(seconds * 1e9 / kTickNs);
  for (long n = 0; n < ticks; ++n) {
    sleep_until_ns(start + n * kTickNs);
    if (!sink || pattern == "end") continue;
    const bool strike = n % kStrikeTicks == 0;
    if (pattern == "idle") {
      if (strike) sink->play(Cue::petan);
    } else if (strike) {
      sink->play(Cue::petan);  // the mallet lands on the paws: a miss
      sink->play(Cue::shippai);
    } else {
      sink->play(Cue::kone);
    }
  }
  sleep_until_ns(start + ticks * kTickNs);
  const double wall = (now_ns() - start) / 1e9;
  const double cpu = cpu_seconds_self() - cpu0;
  std::printf("client %.2f %%", 100.0 * cpu / wall);
  if (!watch.empty()) {
    const double w = cpu_seconds_of(watch);
    if (w >= 0 && watch0 >= 0) std::printf("  server %.2f %%", 100.0 * (w - watch0) / wall);
  }
  std::printf("\n");
  return 0;
}

// --- start delay --------------------------------------------------------

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& s) {
  auto u32 = [](std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [](std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  std::string b = "RIFF";
  u32(b, static_cast<std::uint32_t>(36 + 2 * s.size()));
  b += "WAVEfmt ";
  u32(b, 16);
  u16(b, 1);
  u16(b, 1);
  u32(b, kRate);
  u32(b, kRate * 2);
  u16(b, 2);
  u16(b, 16);
  b += "data";
  u32(b, static_cast<std::uint32_t>(2 * s.size()));
  for (std::int16_t v : s) u16(b, static_cast<std::uint16_t>(v));
  std::ofstream(path, std::ios::binary) << b;
}

struct Chunk {
  std::int64_t arrived_ns;
  std::size_t end_frame;  // frames recorded up to the end of this chunk
};

// Records the default source (the null sink's monitor), mono at 44.1 kHz,
// in 2 ms pieces, noting when each piece arrived.
class Recorder {
 public:
  bool start() {
    const pa_sample_spec sample{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = kRate * 2 / 500;
    int err = 0;
    rec_ = pa_simple_new(nullptr, "sound_drive", PA_STREAM_RECORD, nullptr, "probe", &sample,
                         nullptr, &attr, &err);
    if (!rec_) {
      std::fprintf(stderr, "sound_drive: cannot record: %s\n", pa_strerror(err));
      return false;
    }
    reader_ = std::thread([this, n = attr.fragsize / 2] { read(n); });
    // The monitor starts delivering a while after the stream opens.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return samples_.size() >= kRate / 2 || failed_; });
    chunks_.clear();
    samples_.clear();
    return !failed_;
  }
  void stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (rec_) pa_simple_free(rec_);
    rec_ = nullptr;
  }
  ~Recorder() { stop(); }
  const std::vector<std::int16_t>& samples() const { return samples_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }

 private:
  void read(std::size_t n) {
    std::vector<std::int16_t> buf(n);
    while (!stop_) {
      int err = 0;
      if (pa_simple_read(rec_, buf.data(), buf.size() * 2, &err) < 0) {
        std::lock_guard<std::mutex> lock(mu_);
        failed_ = true;
        break;
      }
      const std::int64_t t = now_ns();
      std::lock_guard<std::mutex> lock(mu_);
      samples_.insert(samples_.end(), buf.begin(), buf.end());
      chunks_.push_back({t, samples_.size()});
      cv_.notify_all();
    }
    cv_.notify_all();
  }

  pa_simple* rec_ = nullptr;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};
  bool failed_ = false;
  std::vector<std::int16_t> samples_;
  std::vector<Chunk> chunks_;
};

int run_delay(const std::string& backend, int count) {
  // pi: a loud 1 kHz beep; shippai: 400 ms of near-silence that keeps the
  // output busy, so a beep can be played as a cut-off.
  const auto dir =
      std::filesystem::temp_directory_path() / ("quarnel-sound-delay-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::int16_t> beep(kRate / 20), hush(kRate * 2 / 5);
  for (std::size_t i = 0; i < beep.size(); ++i)
    beep[i] = static_cast<std::int16_t>(16000 * std::sin(2 * kPi * 1000.0 * i / kRate));
  for (std::size_t i = 0; i < hush.size(); ++i) hush[i] = (i % 2) ? 20 : -20;
  write_wav(dir / ui::cue_file(Cue::pi), beep);
  write_wav(dir / ui::cue_file(Cue::shippai), hush);

  Recorder recorder;
  if (!recorder.start()) return 1;
  std::vector<std::pair<std::int64_t, bool>> plays;  // call time, as a cut-off
  {
    auto sink = make_backend(backend, dir.string());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < count; ++i) {
      const bool cut = i % 2 == 1;
      if (cut) {
        sink->play(Cue::shippai);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      plays.emplace_back(now_ns(), cut);
      sink->play(Cue::pi);
      std::this_thread::sleep_for(std::chrono::milliseconds(cut ? 300 : 400));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  recorder.stop();
  std::filesystem::remove_all(dir);
  const std::vector<std::int16_t>& samples = recorder.samples();
  const std::vector<Chunk>& chunks = recorder.chunks();

  // Each chunk arrives no earlier than its last frame reached the sink. The
  // earliest arrivals, a quarter second at a time, pin the sink's clock; a
  // line through them also follows a small drift between the sink's clock
  // and ours. A frame's time found so is late by the recorder's smallest
  // delay at most.
  std::vector<std::pair<double, double>> lows;  // frame, arrival in seconds
  for (std::size_t i = 0; i < chunks.size();) {
    const std::int64_t window_end = chunks[i].arrived_ns + 250'000'000;
    std::pair<double, double> low{0, 0};
    double low_lag = 1e300;
    for (; i < chunks.size() && chunks[i].arrived_ns < window_end; ++i) {
      const double x = static_cast<double>(chunks[i].end_frame), y = chunks[i].arrived_ns / 1e9;
      if (y - x / kRate < low_lag) {
        low_lag = y - x / kRate;
        low = {x, y};
      }
    }
    lows.push_back(low);
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : lows) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n_lows = static_cast<double>(lows.size());
  const double det = n_lows * sxx - sx * sx;
  const double slope = lows.size() > 2 && det > 0 ? (n_lows * sxy - sx * sy) / det : 1.0 / kRate;
  double base = 1e300;  // the line moved down onto the lowest point
  for (const auto& [x, y] : lows) base = std::min(base, y - slope * x);
  auto frame_time = [&](std::size_t k) { return base + slope * static_cast<double>(k); };
  std::vector<double> idle, cut;
  for (std::size_t p = 0; p < plays.size(); ++p) {
    const double t_play = plays[p].first / 1e9;
    const double t_end = p + 1 < plays.size() ? plays[p + 1].first / 1e9 : 1e300;
    auto first = static_cast<std::size_t>(std::max(0.0, (t_play - base) / slope));
    for (std::size_t k = first; k < samples.size(); ++k) {
      const double t = frame_time(k);
      if (t > t_end) break;
      if (std::abs(samples[k]) > 4000) {
        (plays[p].second ? cut : idle).push_back(1000.0 * (t - t_play));
        break;
      }
    }
  }
  auto report = [](const char* what, std::vector<double> v, int asked) {
    if (v.empty()) {
      std::printf("%s: no beep heard (of %d)\n", what, asked);
      return;
    }
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    const double p95 = v[std::min(v.size() - 1, static_cast<std::size_t>(0.95 * v.size()))];
    std::printf("%s: median %.1f ms  p95 %.1f ms  max %.1f ms  (%zu of %d heard)\n", what, median,
                p95, v.back(), v.size(), asked);
  };
  report("start delay from silence", idle, (count + 1) / 2);
  report("start delay cutting a cue", cut, count / 2);
  return 0;
}

// Plays the game's miss, cuts it off with a knead after 100 to 190 ms,
// COUNT times, and reports the largest step from one sample to the next at
// the monitor: a cut-off without a fade shows up as a jump.
int run_cuts(const std::string& dir, const std::string& backend, int count) {
  Recorder recorder;
  if (!recorder.start()) return 1;
  {
    auto sink = make_backend(backend, dir);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < count; ++i) {
      sink->play(Cue::shippai);
      std::this_thread::sleep_for(std::chrono::milliseconds(100 + 37 * i % 90));
      sink->play(Cue::kone);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  recorder.stop();
  const std::vector<std::int16_t>& s = recorder.samples();
  std::vector<int> steps;
  for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  if (steps.empty()) {
    std::printf("nothing recorded\n");
    return 1;
  }
  if (std::getenv("SOUND_DRIVE_DUMP")) {
    std::ofstream(std::getenv("SOUND_DRIVE_DUMP"), std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
  }
  std::sort(steps.begin(), steps.end());
  std::printf("largest step between samples %.3f of full scale (99.99th percentile %.3f)\n",
              steps.back() / 32768.0, steps[steps.size() * 9999 / 10000] / 32768.0);
  return 0;
}

// Creates and destroys the backend COUNT times, right away and after a
// second, and prints how long each took: neither may hold up the game's
// start or exit.
int run_lifetime(const std::string& dir, const std::string& backend, int count) {
  auto summary = [](const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms  max %.2f ms\n", what, ms[ms.size() / 2], ms.back());
  };
  for (int wait_ms : {0, 1000}) {
    std::vector<double> made, gone;
    for (int i = 0; i < count; ++i) {
      const std::int64_t t0 = now_ns();
      auto sink = make_backend(backend, dir);
      const std::int64_t t1 = now_ns();
      if (sink) sink->play(Cue::pi);
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      const std::int64_t t2 = now_ns();
      sink.reset();
      made.push_back((t1 - t0) / 1e6);
      gone.push_back((now_ns() - t2) / 1e6);
    }
    std::printf("destroyed after %d ms:\n", wait_ms);
    summary("  create", made);
    summary("  destroy", gone);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) usage("too few arguments");
  const std::string dir = argv[1], backend = argv[2], pattern = argv[3];
  char* end = nullptr;
  const double amount = std::strtod(argv[4], &end);
  if (*end != '\0' || !(amount > 0)) usage("the count or seconds must be a positive number");
  std::vector<long> watch;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "--watch") == 0 && i + 1 < argc) {
      watch.push_back(std::atol(argv[++i]));
    } else {
      usage(("unknown argument " + std::string(argv[i])).c_str());
    }
  }
  if (pattern == "lifetime") return run_lifetime(dir, backend, static_cast<int>(amount));
  if (pattern == "delay" || pattern == "cuts") {
    if (backend == "none") usage("delay and cuts need a backend");
    if (pattern == "cuts") return run_cuts(dir, backend, static_cast<int>(amount));
    return run_delay(backend, static_cast<int>(amount));
  }
  return run_pattern(dir, backend, pattern, amount, watch);
}
