#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sound_clip.h"
#include "sound_testing.h"
#ifdef QUARNEL_HAVE_PULSE
#include "platform/sdl/pulse_sound.h"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ui::Cue;
using namespace sound_testing;

constexpr double kPi = 3.14159265358979323846;

// --- test cues, written by the tests themselves --------------------------

// Mono 16-bit at 44.1 kHz, so the outputs only copy it to their channels.
void write_wav(const fs::path& path, const std::vector<double>& s) {
  std::string b = "RIFF";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  u32(static_cast<std::uint32_t>(36 + 2 * s.size()));
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  b += "data";
  u32(static_cast<std::uint32_t>(2 * s.size()));
  for (double v : s)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
  std::ofstream(path, std::ios::binary) << b;
}

// A level held for `seconds`, with 5 ms soft edges: where it is cut off
// without a fade, the output drops from `level` to nothing in one sample.
std::vector<double> plateau(double seconds, double level) {
  const auto n = static_cast<std::size_t>(seconds * kRate);
  const double edge = 0.005 * kRate;
  std::vector<double> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::min({1.0, i / edge, (n - 1 - i) / edge});
    s[i] = level * (0.5 - 0.5 * std::cos(kPi * e));
  }
  return s;
}

// A 45 ms beep at 440 Hz with the same soft edges.
std::vector<double> beep() {
  std::vector<double> s = plateau(0.045, 0.5);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] *= std::sin(2 * kPi * 440.0 * i / kRate);
  return s;
}

// A scratch directory of cue files, removed afterwards.
class CueDir {
 public:
  CueDir() {
    path_ = fs::temp_directory_path() /
            ("quarnel-cues-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path_);
  }
  ~CueDir() { fs::remove_all(path_); }
  void put(Cue cue, const std::vector<double>& s) const { write_wav(path_ / ui::cue_file(cue), s); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// --- what came out --------------------------------------------------------

// Plays `first`, then after `gap` `second`, on a new output of kind Sound
// from the cues in `dir`, and closes it `after` later. False when the output
// did not open.
template <typename Sound>
bool play_two(const CueDir& dir, Cue first, std::chrono::milliseconds gap, Cue second,
              std::chrono::milliseconds after) {
  Sound sound(dir.str());
  if (!sound.wait_ready()) return false;
  sound.play(first);
  std::this_thread::sleep_for(gap);
  sound.play(second);
  std::this_thread::sleep_for(after);
  return true;
}

// Smooth test cues change by far less than this from sample to sample.
constexpr double kClick = 0.05;

// --- the splice on its own -------------------------------------------------

struct SpliceCase {
  const char* name;
  std::vector<std::int16_t> old_pcm;
  std::size_t at;
  std::vector<std::int16_t> next;
  int channels;
  int fade;
  std::vector<std::int16_t> want;
};

class Splice : public ::testing::TestWithParam<SpliceCase> {};

// Gains of a 4-frame raised-cosine fade, 0.5 + 0.5 cos(pi (j + 0.5) / 4):
// 0.9619, 0.6913, 0.3087, 0.0381.
INSTANTIATE_TEST_SUITE_P(
    Table, Splice,
    ::testing::Values(SpliceCase{"FadesTheRestOfTheOldCueOut",
                                 {0, 0, 10000, 10000, 10000, 10000, 10000, 10000},
                                 2,
                                 {},
                                 1,
                                 4,
                                 {9619, 6913, 3087, 381}},
                      SpliceCase{"TheNewCueStartsAtOnceOverTheFade",
                                 {10000, 10000, 10000, 10000, 10000},
                                 0,
                                 {100, 200, 300, 400, 500, 600},
                                 1,
                                 4,
                                 {9719, 7113, 3387, 781, 500, 600}},
                      SpliceCase{"AnOldCueEndingWithinTheFadeIsFadedAsFarAsItGoes",
                                 {0, 0, 10000, -10000},
                                 2,
                                 {},
                                 1,
                                 4,
                                 {9619, -6913}},
                      SpliceCase{
                          "NothingOfAFinishedCueRemains", {10000, 10000}, 2, {7, 8}, 1, 4, {7, 8}},
                      SpliceCase{"StereoFramesFadeTogether",
                                 {20000, -20000, 20000, -20000},
                                 0,
                                 {},
                                 2,
                                 2,
                                 // 2 frames: 0.5 + 0.5 cos(pi/4) = 0.8536, 0.1464.
                                 {17071, -17071, 2929, -2929}},
                      SpliceCase{"ALoudSumIsClippedNotWrapped",
                                 {30000, 30000},
                                 0,
                                 {30000, -30000},
                                 1,
                                 4,
                                 {32767, -9260}}),
    [](const ::testing::TestParamInfo<SpliceCase>& info) { return info.param.name; });

TEST_P(Splice, Table) {
  const SpliceCase& c = GetParam();
  EXPECT_EQ(ui::sdl::splice(c.old_pcm, c.at, c.next, c.channels, c.fade), c.want);
}

TEST(FadeLength, TwoAndAHalfMilliseconds) {
  EXPECT_EQ(ui::sdl::fade_frames(44100), 110);
  EXPECT_EQ(ui::sdl::fade_frames(48000), 120);
}

TEST(LoadCue, AFifoInTheCuesPlaceIsRefusedWithoutBlocking) {
  CueDir dir;
  const std::string fifo = dir.str() + "/pi.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ui::sdl::load_cue(fifo, {44100, 2}).has_value());
}

TEST(LoadCue, ConvertsToTheOutputsFormat) {
  CueDir dir;
  dir.put(Cue::pi, plateau(0.1, 0.5));  // 4410 mono frames at 44.1 kHz
  const auto pcm = ui::sdl::load_cue(dir.str() + "/pi.wav", {44100, 2});
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->size(), 2u * 4410);
  EXPECT_EQ((*pcm)[2 * 2205], (*pcm)[2 * 2205 + 1]);  // both channels alike
  EXPECT_NEAR((*pcm)[2 * 2205], 0.5 * 32767, 2);
  const auto halved = ui::sdl::load_cue(dir.str() + "/pi.wav", {22050, 1});
  ASSERT_TRUE(halved.has_value());
  EXPECT_NEAR(static_cast<double>(halved->size()), 2205, 4);
}

TEST(LoadCue, NotAWaveFileIsNothing) {
  CueDir dir;
  std::ofstream(dir.str() + "/pi.wav") << "not a sound";
  EXPECT_FALSE(ui::sdl::load_cue(dir.str() + "/pi.wav", {44100, 2}).has_value());
  EXPECT_FALSE(ui::sdl::load_cue(dir.str() + "/missing.wav", {44100, 2}).has_value());
}

// --- SDL's queue, under its disk driver ---------------------------------

// SDL's disk driver writes what the device would play into a file, at the
// pace of a real device (44.1 kHz, 16-bit stereo as opened).
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = fs::temp_directory_path() /
           ("quarnel-audio-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
  }
  void TearDown() override { fs::remove(out_); }
  Recording recording() const { return read_raw(out_, 2); }

  fs::path out_;
};

TEST_F(DiskAudio, ALaterCueCutsOffTheOneStillSounding) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  dir.put(Cue::pi, beep());
  ASSERT_TRUE(play_two<ui::sdl::SdlSound>(dir, Cue::shippai, 100ms, Cue::pi, 500ms));
  const Recording r = recording();
  EXPECT_GT(r.loud_seconds(), 0.10);
  EXPECT_LT(r.loud_seconds(), 0.30) << "the long cue (0.4 s) played on under the beep";
}

TEST_F(DiskAudio, ACutOffFadesTheSoundingCueInsteadOfClicking) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  dir.put(Cue::pi, std::vector<double>(kRate / 20, 0.0));  // silence: the cut is bare
  ASSERT_TRUE(play_two<ui::sdl::SdlSound>(dir, Cue::shippai, 100ms, Cue::pi, 400ms));
  const Recording r = recording();
  ASSERT_GT(r.peak(), 0.5 * kFullScale);
  EXPECT_LT(r.loud_seconds(), 0.30) << "no cut happened";
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(DiskAudio, TheSameCueAgainStartsOver) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  ASSERT_TRUE(play_two<ui::sdl::SdlSound>(dir, Cue::shippai, 200ms, Cue::shippai, 600ms));
  const Recording r = recording();
  EXPECT_GT(r.loud_seconds(), 0.55);  // 200 ms of the first, then all 400 ms
  EXPECT_LT(r.loud_seconds(), 0.90);
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(DiskAudio, AMissingFileStopsTheSoundingCue) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));  // and no pi.wav
  ASSERT_TRUE(play_two<ui::sdl::SdlSound>(dir, Cue::shippai, 100ms, Cue::pi, 400ms));
  const Recording r = recording();
  ASSERT_GT(r.peak(), 0.5 * kFullScale);
  EXPECT_LT(r.loud_seconds(), 0.30) << "the cue played on after a play of a missing file";
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(DiskAudio, AMissingFileIsSilentAndTheCallerGoesOn) {
  CueDir empty;
  {
    ui::sdl::SdlSound sound(empty.str());
    ASSERT_TRUE(sound.wait_ready());
    for (int i = 0; i < 4; ++i) sound.play(static_cast<Cue>(i));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(recording().any_sound());
}

TEST_F(DiskAudio, EveryCueOfTheGameSounds) {
  for (int i = 0; i < 4; ++i) {
    const auto cue = static_cast<Cue>(i);
    {
      ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
      ASSERT_TRUE(sound.wait_ready());
      sound.play(cue);
      std::this_thread::sleep_for(150ms);
    }
    EXPECT_GT(recording().peak(), 0.1 * kFullScale) << ui::cue_file(cue);
  }
}

// The game's own cues are steep in places (their own steepest step is about
// 0.11 of full scale); a cut without a fade drops by more.
constexpr double kCutClick = 0.12;

TEST_F(DiskAudio, SpaceHeldSixSecondsCutsWithoutAClick) {
  {
    ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
    ASSERT_TRUE(sound.wait_ready());
    hold_space(sound, 6s);
    std::this_thread::sleep_for(300ms);
  }
  const Recording r = recording();
  ASSERT_GT(r.loud_seconds(), 5.5);
  EXPECT_LT(r.largest_jump(), kCutClick) << r.around_jump();
}

TEST_F(DiskAudio, WithAnotherDriverNamedTheGameUsesSdl) {
  CueDir dir;
  dir.put(Cue::pi, beep());
  {
    auto sound = ui::sdl::make_sound(dir.str());
    // Plays before the output is open are dropped: keep trying a while.
    for (int i = 0; i < 20 && !fs::exists(out_); ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(100ms);
    sound->play(Cue::pi);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(recording().any_sound());
}

TEST(NoAudio, WithoutADeviceEveryPlayIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
  sound.play(Cue::kone);  // before the device has given up: must simply return
  EXPECT_FALSE(sound.wait_ready());
  sound.play(Cue::kone);
}

// What the calling process writes to its stderr meanwhile.
template <typename Body>
std::string stderr_of(Body body) {
  const fs::path file =
      fs::temp_directory_path() / ("quarnel-stderr-" + std::to_string(::getpid()));
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  fs::remove(file);
  return text;
}

// SDL's ALSA driver fails without a sound card, or (as here, where ALSA's
// default device is the Pulse plugin) without a server; ALSA itself would
// say so on stderr, line after line.
TEST(NoAudio, SdlsAlsaOutputTriedWithoutASoundCardPrintsNothing) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/quarnel/sock", 1);
  const std::string said = stderr_of([] {
    ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
    sound.wait_ready();
    sound.play(Cue::pi);
  });
  unsetenv("PULSE_SERVER");
  EXPECT_EQ(said, "");
}

TEST(CuePath, ProgramDirectoryJoinedWithTheName) {
  EXPECT_EQ(ui::cue_path("/opt/quarnel", Cue::petan), "/opt/quarnel/petan.wav");
  EXPECT_EQ(ui::cue_path("/opt/quarnel/", Cue::pi), "/opt/quarnel//pi.wav");  // joined as text
  const std::string dir = os::program_dir();
  EXPECT_TRUE(fs::exists(dir + "/" + "platform_tests")) << dir;
}

// --- a real sound server --------------------------------------------------

#ifdef QUARNEL_HAVE_PULSE

// A private PulseAudio server with a null sink; its monitor is recorded with
// parec. Skipped where the server or parec is not installed.
class RealServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string server = find_program("pulseaudio");
    parec_ = find_program("parec");
    if (server.empty() || parec_.empty()) return;
    dir_ = fs::temp_directory_path() / ("quarnel-pulse-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "runtime");
    const std::string sock = (dir_ / "sock").string();
    const std::string home = (dir_ / "home").string(), runtime = (dir_ / "runtime").string();
    server_ = spawn({server, "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                     "module-null-sink sink_name=null", "-L",
                     "module-native-protocol-unix socket=" + sock + " auth-anonymous=1"},
                    {"HOME=" + home, "PULSE_RUNTIME_PATH=" + runtime, "XDG_RUNTIME_DIR=" + runtime,
                     "XDG_CONFIG_HOME=" + home + "/.config"},
                    "/dev/null");
    for (int i = 0; i < 100 && server_ > 0 && !fs::exists(sock); ++i)
      std::this_thread::sleep_for(50ms);
    setenv("PULSE_SERVER", ("unix:" + sock).c_str(), 1);
    setenv("PULSE_COOKIE", (dir_ / "cookie").c_str(), 1);
  }
  static void TearDownTestSuite() {
    end_process(server_);
    server_ = -1;
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_COOKIE");
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (server_ <= 0) GTEST_SKIP() << "no pulseaudio or parec installed";
    out_ = dir_ /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
    recorder_ = spawn({parec_, "-d", "null.monitor", "--raw", "--format=s16le", "--rate=44100",
                       "--channels=1", "--latency-msec=10"},
                      {}, out_.string());
    ASSERT_GT(recorder_, 0);
    // Wait for the recording to run before anything plays.
    // Wait for the recording to run before anything plays: an idle null
    // sink takes up to two seconds to notice a new recorder.
    const auto enough = static_cast<std::uintmax_t>(kRate / 5);  // 0.1 s
    for (int i = 0; i < 250 && (!fs::exists(out_) || fs::file_size(out_) < enough); ++i)
      std::this_thread::sleep_for(20ms);
    ASSERT_GE(fs::file_size(out_), enough) << "parec records nothing";
  }
  void TearDown() override { end_process(recorder_); }
  Recording recording() {
    end_process(recorder_);
    recorder_ = -1;
    return read_raw(out_, 1);
  }

  static inline std::string parec_;
  static inline fs::path dir_;
  static inline pid_t server_ = -1;
  pid_t recorder_ = -1;
  fs::path out_;
};

// The separate sounds of a recording: runs of loud samples 10 ms apart or
// more.
int separate_sounds(const Recording& r) {
  int sounds = 0;
  long quiet = kRate;
  for (std::int16_t v : r.samples) {
    if (std::abs(v) > 1000) {
      if (quiet > kRate / 100) ++sounds;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return sounds;
}

// A driver named that has no output: the game's choice plays nowhere, not
// even through the server that is up, and the game goes on. The one beep
// heard is the server's own check that the recording hears it.
TEST_F(RealServer, TheGamesChoiceWithoutAnyOutputIsSilent) {
  CueDir dir;
  for (int i = 0; i < 4; ++i) dir.put(static_cast<Cue>(i), beep());
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    auto sound = ui::sdl::make_sound(dir.str());
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 4; ++i) {
        sound->play(static_cast<Cue>(i));
        std::this_thread::sleep_for(100ms);
      }
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  {
    ui::sdl::PulseSound check(dir.str());
    ASSERT_TRUE(check.wait_ready());
    check.play(Cue::pi);
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(separate_sounds(recording()), 1);
}

TEST_F(RealServer, ACutOffFadesTheSoundingCueAndTheNextStartsAtOnce) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  dir.put(Cue::pi, beep());
  ASSERT_TRUE(play_two<ui::sdl::PulseSound>(dir, Cue::shippai, 100ms, Cue::pi, 500ms));
  const Recording r = recording();
  ASSERT_GT(r.peak(), 0.5 * kFullScale);
  EXPECT_GT(r.loud_seconds(), 0.10);
  EXPECT_LT(r.loud_seconds(), 0.30) << "the long cue (0.4 s) played on under the beep";
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(RealServer, TheSameCueAgainStartsOver) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  ASSERT_TRUE(play_two<ui::sdl::PulseSound>(dir, Cue::shippai, 200ms, Cue::shippai, 600ms));
  const Recording r = recording();
  EXPECT_GT(r.loud_seconds(), 0.55);
  EXPECT_LT(r.loud_seconds(), 0.90);
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(RealServer, AMissingFileStopsTheSoundingCue) {
  CueDir dir;
  dir.put(Cue::shippai, plateau(0.4, 0.6));
  ASSERT_TRUE(play_two<ui::sdl::PulseSound>(dir, Cue::shippai, 100ms, Cue::pi, 400ms));
  const Recording r = recording();
  ASSERT_GT(r.peak(), 0.5 * kFullScale);
  EXPECT_LT(r.loud_seconds(), 0.30);
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST_F(RealServer, CuesAfterSilenceAndInQuickSuccessionAllSound) {
  CueDir dir;
  dir.put(Cue::pi, beep());
  dir.put(Cue::kone, plateau(0.025, 0.3));
  {
    ui::sdl::PulseSound sound(dir.str());
    ASSERT_TRUE(sound.wait_ready());
    sound.play(Cue::pi);  // from a corked stream
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 10; ++i) {  // each kneading tick, each one ending before the next
      sound.play(Cue::kone);
      std::this_thread::sleep_for(55ms);
    }
    std::this_thread::sleep_for(300ms);
    sound.play(Cue::pi);  // after the stream has gone quiet again
    std::this_thread::sleep_for(200ms);
  }
  const Recording r = recording();
  EXPECT_EQ(separate_sounds(r), 12);
  EXPECT_LT(r.largest_jump(), kClick) << r.around_jump();
}

TEST(NoServer, WithoutASoundServerEveryPlayIsSilent) {
  const std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/quarnel/sock", 1);
  {
    ui::sdl::PulseSound sound(QUARNEL_RUN_DIR);
    sound.play(Cue::pi);
    EXPECT_FALSE(sound.wait_ready());
    sound.play(Cue::pi);
  }
  if (saved.empty()) {
    unsetenv("PULSE_SERVER");
  } else {
    setenv("PULSE_SERVER", saved.c_str(), 1);
  }
}

#endif

}  // namespace
