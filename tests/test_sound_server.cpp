// The game's sound (make_sound, as the game makes it) against real sound
// servers started by the test in private directories: PulseAudio, and
// PipeWire's Pulse server (pipewire, wireplumber and pipewire-pulse under
// dbus-run-session, through scripts/lib/pipewire.sh). Each has a null sink
// whose monitor is recorded with parec. A server that cannot start fails
// the test with its log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_sound.h"
#include "sound_testing.h"

namespace {

using namespace std::chrono_literals;
using namespace sound_testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ui::Cue;

enum class Kind { pulseaudio, pipewire };

const char* name_of(Kind kind) { return kind == Kind::pulseaudio ? "PulseAudio" : "PipeWire"; }
void PrintTo(Kind kind, std::ostream* os) { *os << name_of(kind); }

std::string tail_of(const fs::path& log) {
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// Runs a program to its end; its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& out) {
  const pid_t pid = spawn(argv, env, out);
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One private server. `pulse_pid` is the process clients talk to: the one
// the tests kill.
class Server {
 public:
  Server(Kind kind, fs::path dir) : kind_(kind), dir_(std::move(dir)) {}
  ~Server() { stop(); }

  std::string address() const {
    return "unix:" +
           (kind_ == Kind::pulseaudio ? dir_ / "sock" : dir_ / "runtime/pulse/native").string();
  }

  // Empty when the server answers, else what went wrong.
  std::string start() {
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "runtime");
    const std::string setpriv = find_program("setpriv");
    // The servers die with the test, however it ends.
    std::vector<std::string> argv;
    if (!setpriv.empty()) argv = {setpriv, "--pdeathsig", "KILL"};
    if (kind_ == Kind::pulseaudio) {
      const std::string server = find_program("pulseaudio");
      if (server.empty()) return "pulseaudio is not installed (scripts/install-deps.sh)";
      argv.insert(argv.end(), {server, "-n", "--daemonize=no", "--exit-idle-time=-1",
                               "--log-target=stderr", "-L", "module-null-sink sink_name=null", "-L",
                               "module-native-protocol-unix socket=" + (dir_ / "sock").string() +
                                   " auth-anonymous=1"});
      const std::string home = (dir_ / "home").string(), runtime = (dir_ / "runtime").string();
      log_ = dir_ / "pulseaudio.log";
      pid_ = spawn(argv,
                   {"HOME=" + home, "PULSE_RUNTIME_PATH=" + runtime, "XDG_RUNTIME_DIR=" + runtime,
                    "XDG_CONFIG_HOME=" + home + "/.config"},
                   "/dev/null", log_.string());
      if (pid_ <= 0) return "pulseaudio could not be started";
      pulse_pid = pid_;
    } else {
      const std::string session = find_program("dbus-run-session");
      if (session.empty()) return "dbus-run-session is not installed (scripts/install-deps.sh)";
      fs::remove(dir_ / "ready");
      argv.insert(argv.end(), {session, "--"});
      if (!setpriv.empty()) argv.insert(argv.end(), {setpriv, "--pdeathsig", "TERM"});
      argv.insert(argv.end(), {find_program("bash"),
                               std::string(QUARNEL_SOURCE_DIR) + "/scripts/lib/pipewire.sh",
                               "serve", dir_.string()});
      log_ = dir_ / "serve.log";
      pid_ = spawn(argv, {}, "/dev/null", log_.string());
      if (pid_ <= 0) return "dbus-run-session could not be started";
      for (int i = 0; i < 300 && !fs::exists(dir_ / "ready") && alive(); ++i)
        std::this_thread::sleep_for(50ms);
      if (!fs::exists(dir_ / "ready"))
        return "the private PipeWire did not start:\n" + tail_of(log_);
      std::ifstream pids(dir_ / "pids");
      for (pid_t p = 0; pids >> p;) pulse_pid = p;  // the last: pipewire-pulse
    }
    for (int i = 0; i < 200 && alive(); ++i) {
      if (pactl({"info"}) == 0) return "";
      std::this_thread::sleep_for(50ms);
    }
    return "the private server does not answer:\n" + tail_of(log_);
  }

  // Kills the server clients talk to, as a crash would, and waits until it
  // (and for PipeWire the rest of it) is gone.
  void kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pulse_pid, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  void stop() {
    if (pid_ <= 0) return;
    // The script ends its servers, then dbus-run-session its bus: wait for
    // both, so nothing writes into the directory once it is removed.
    std::ifstream serve(dir_ / "serve.pid");
    pid_t p = 0;
    if (kind_ == Kind::pipewire && serve >> p && p > 0 && ::kill(p, SIGTERM) == 0) {
      ::waitpid(pid_, nullptr, 0);
    } else {
      end_process(pid_);
    }
    pid_ = -1;
  }

  int pactl(std::vector<std::string> args, const std::string& out = "/dev/null") const {
    args.insert(args.begin(), find_program("pactl"));
    return run(args, {"PULSE_SERVER=" + address()}, out);
  }

  // Whether the game's stream is corked; nothing while it has none.
  std::optional<bool> game_stream_corked() const {
    const fs::path out = dir_ / "sink-inputs.txt";
    if (pactl({"list", "sink-inputs"}, out.string()) != 0) return std::nullopt;
    std::ifstream in(out);
    std::optional<bool> corked, found;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Sink Input #", 0) == 0) corked.reset();
      if (line.find("Corked: yes") != std::string::npos) corked = true;
      if (line.find("Corked: no") != std::string::npos) corked = false;
      if (line.find("application.name = \"Quarnel\"") != std::string::npos) found = corked;
    }
    return found;
  }

  pid_t pulse_pid = -1;

 private:
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  Kind kind_;
  fs::path dir_;
  fs::path log_;
  pid_t pid_ = -1;  // what the test started: the server or dbus-run-session
};

class SoundServer : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    // Short: the servers' socket paths must fit in 108 bytes.
    std::string pattern = (fs::temp_directory_path() / "qs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    server_ = std::make_unique<Server>(GetParam(), dir_ / "s");
    // The game's own choice of output, told to use this server only (and
    // SDL nothing but its Pulse driver, so no sound card takes the cues).
    ::setenv("PULSE_SERVER", server_->address().c_str(), 1);
    ::setenv("PULSE_COOKIE", (dir_ / "cookie").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }
  void TearDown() override {
    stop_recording();
    server_.reset();
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PULSE_COOKIE");
    ::unsetenv("SDL_AUDIODRIVER");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void start_server() {
    const std::string why = server_->start();
    ASSERT_EQ(why, "") << "the test's own sound server failed";
  }

  // Records the null sink's monitor from now on.
  void start_recording() {
    out_ = dir_ / ("monitor-" + std::to_string(++recordings_) + ".raw");
    recorder_ = spawn({find_program("parec"), "-d", "null.monitor", "--raw", "--format=s16le",
                       "--rate=44100", "--channels=1", "--latency-msec=10"},
                      {"PULSE_SERVER=" + server_->address()}, out_.string());
    ASSERT_GT(recorder_, 0) << "parec could not be started";
    // An idle null sink takes a while to notice a new recorder.
    const auto enough = static_cast<std::uintmax_t>(kRate / 5);  // 0.1 s
    for (int i = 0; i < 250 && (!fs::exists(out_) || fs::file_size(out_) < enough); ++i)
      std::this_thread::sleep_for(20ms);
    ASSERT_GE(fs::file_size(out_), enough) << "parec records nothing";
  }
  void stop_recording() {
    end_process(recorder_);
    recorder_ = -1;
  }
  Recording recording() {
    stop_recording();
    return read_raw(out_, 1);
  }

  // Waits for the game's stream to show at the server.
  void wait_for_stream() {
    for (int i = 0; i < 100 && !server_->game_stream_corked(); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(server_->game_stream_corked().has_value()) << "the game opened no stream";
  }

  fs::path dir_;
  std::unique_ptr<Server> server_;
  pid_t recorder_ = -1;
  fs::path out_;
  int recordings_ = 0;
};

// kone peaks at about -4 dBFS; the monitor of an idle sink stays at 0.
constexpr double kHeard = 0.1 * kFullScale;

TEST_P(SoundServer, TheStreamCorksWithinASecondOfTheLastCueAndStaysCorked) {
  start_server();
  start_recording();
  auto sound = ui::sdl::make_sound(QUARNEL_RUN_DIR);
  wait_for_stream();
  hold_space(*sound, 1s);
  const auto last = Clock::now();
  EXPECT_EQ(server_->game_stream_corked(), std::optional<bool>(false)) << "corked while it sounds";
  std::optional<bool> corked;
  while (!(corked = server_->game_stream_corked()).value_or(false) && Clock::now() - last < 3s)
    std::this_thread::sleep_for(20ms);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
  EXPECT_TRUE(corked.value_or(false)) << "still playing 3 s after the last cue";
  EXPECT_LT(took.count(), 1000) << "ms from the last cue to the cork";
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(server_->game_stream_corked(), std::optional<bool>(true)) << "uncorked by itself";
  }
  EXPECT_GT(recording().peak(), kHeard) << "the cues did not reach the sink";
}

TEST_P(SoundServer, AServerKilledMidRoundAndStartedAgainIsFoundByTheNextCue) {
  start_server();
  start_recording();
  auto sound = ui::sdl::make_sound(QUARNEL_RUN_DIR);
  wait_for_stream();
  std::atomic<bool> playing{true};
  std::thread player([&] {
    while (playing) {
      sound->play(Cue::kone);
      std::this_thread::sleep_for(55ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(recording().peak(), kHeard) << "nothing reached the sink before the kill";
  server_->kill_hard();
  std::this_thread::sleep_for(700ms);  // Space still held, with no server
  playing = false;
  player.join();
  start_server();
  start_recording();
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(recording().peak(), 0) << "sound before any cue";
  start_recording();
  sound->play(Cue::kone);
  std::this_thread::sleep_for(600ms);
  EXPECT_GT(recording().peak(), kHeard) << "the first cue after the restart was not heard";
}

TEST_P(SoundServer, AServerStartedAfterTheGameIsFoundByTheNextCue) {
  auto sound = ui::sdl::make_sound(QUARNEL_RUN_DIR);
  hold_space(*sound, 1s);  // no server: each of these is silent, none blocks
  std::this_thread::sleep_for(4s);
  start_server();
  start_recording();
  std::this_thread::sleep_for(1s);
  sound->play(Cue::kone);
  std::this_thread::sleep_for(600ms);
  EXPECT_GT(recording().peak(), kHeard) << "the first cue after the server started was not heard";
}

INSTANTIATE_TEST_SUITE_P(Real, SoundServer, ::testing::Values(Kind::pulseaudio, Kind::pipewire),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(name_of(info.param));
                         });

}  // namespace
