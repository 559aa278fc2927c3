#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "os/os.h"
#include "ui/sdl/sdl_sound.h"

namespace {

using namespace std::chrono_literals;

// SDL's disk driver writes what the device would play into a file, at the
// pace of a real device (44.1 kHz, 16-bit stereo as opened).
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::filesystem::temp_directory_path() /
           ("quarnel-audio-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove(out_); }

  // Seconds from the first to the last sample louder than the noise floor.
  struct Span { double start, end; bool any; };
  Span loud_span() const {
    std::ifstream in(out_, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
    const auto* samples = reinterpret_cast<const std::int16_t*>(raw.data());
    const std::size_t n = raw.size() / 2;
    long first = -1, last = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::abs(samples[i]) > 300) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
    }
    constexpr double kRate = 44100.0 * 2;  // stereo samples a second
    return {first / kRate, last / kRate, first >= 0};
  }

  std::filesystem::path out_;
};

TEST_F(DiskAudio, ALaterCueCutsOffTheOneStillSounding) {
  {
    ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
    ASSERT_TRUE(sound.has_device());
    sound.play(ui::Cue::shippai);  // 450 ms on its own
    std::this_thread::sleep_for(100ms);
    sound.play(ui::Cue::pi);       // 45 ms
    std::this_thread::sleep_for(500ms);
  }
  const Span span = loud_span();
  ASSERT_TRUE(span.any);
  const double length = span.end - span.start;
  EXPECT_GT(length, 0.10);
  EXPECT_LT(length, 0.38) << "the miss tone (0.45 s) played on under the beep";
}

TEST_F(DiskAudio, TheSameCueAgainStartsOver) {
  {
    ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
    ASSERT_TRUE(sound.has_device());
    sound.play(ui::Cue::shippai);
    std::this_thread::sleep_for(300ms);
    sound.play(ui::Cue::shippai);
    std::this_thread::sleep_for(700ms);
  }
  const Span span = loud_span();
  ASSERT_TRUE(span.any);
  EXPECT_GT(span.end - span.start, 0.70);  // 300 ms of the first, then all 450 ms
}

TEST_F(DiskAudio, AMissingFileIsSilentAndTheCallerGoesOn) {
  const auto empty = std::filesystem::temp_directory_path() / "quarnel-no-sounds-here";
  std::filesystem::create_directories(empty);
  {
    ui::sdl::SdlSound sound(empty.string());
    ASSERT_TRUE(sound.has_device());
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) sound.play(static_cast<ui::Cue>(i));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(loud_span().any);
  std::filesystem::remove(empty);
}

TEST(NoAudio, WithoutADeviceEveryPlayIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ui::sdl::SdlSound sound(QUARNEL_RUN_DIR);
  EXPECT_FALSE(sound.has_device());
  sound.play(ui::Cue::kone);  // must simply return
}

TEST(CuePath, ProgramDirectoryJoinedWithTheName) {
  EXPECT_EQ(ui::cue_path("/opt/quarnel", ui::Cue::petan), "/opt/quarnel/petan.wav");
  EXPECT_EQ(ui::cue_path("/opt/quarnel/", ui::Cue::pi), "/opt/quarnel//pi.wav");  // joined as text
  const std::string dir = os::program_dir();
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + "platform_tests")) << dir;
}

}  // namespace
