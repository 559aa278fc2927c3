#include <gtest/gtest.h>

#include <array>

#include "fakes.h"
#include "game/form1.h"
#include "game/strike.h"

namespace {

constexpr std::uint64_t kTick = 55'000'000;  // ns between frame ticks
constexpr std::uint64_t kStart = 1'766'000'000'123'456'789ull;

TEST(Strike, ValuesOneToEighteenComeEquallyOftenTickAfterTick) {
  constexpr int kTicks = 180'000;
  std::array<int, 19> counts{};
  for (int i = 0; i < kTicks; ++i) {
    const int v = game::strike_value(kStart + i * kTick);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 18);
    ++counts[v];
  }
  const double expected = kTicks / 18.0;
  double chi2 = 0;
  for (int v = 1; v <= 18; ++v) chi2 += (counts[v] - expected) * (counts[v] - expected) / expected;
  // 17 degrees of freedom: 40.8 is the 0.1 % tail.
  EXPECT_LT(chi2, 40.8);
}

TEST(Strike, NeighbouringReadingsGiveUnrelatedDraws) {
  // One nanosecond apart: a clock that steps finely must not repeat draws.
  int same = 0;
  for (int i = 0; i < 1000; ++i) {
    same += game::strike_value(kStart + i) == game::strike_value(kStart + i + 1);
  }
  EXPECT_LT(same, 120);                                               // about 1000 / 18 by chance
  EXPECT_EQ(game::strike_value(kStart), game::strike_value(kStart));  // reseeding repeats
}

TEST(Strike, DrawIsInTheHalfOpenUnitInterval) {
  for (std::uint64_t t : {std::uint64_t{0}, std::uint64_t{1}, ~std::uint64_t{0}, kStart}) {
    const double r = game::strike_draw(t);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
}

class SteppingClock final : public game::Clock {
 public:
  std::uint64_t now = kStart;
  std::uint64_t time_of_day_ns() override { return now += kTick; }
};

// Through the real frame tick: about one tick in 18 strikes, with the hands
// in (a miss) or out (a pound).
TEST(Strike, AboutOneTickIn18StrikesWhetherOrNotSpaceIsHeld) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "Space held" : "hands out");
    testing_fakes::TempDir dir;
    testing_fakes::write_file("saitoku.dat", "0\n");
    testing_fakes::Log log;
    ui::Controls controls;
    testing_fakes::RecordingStage stage(log);
    testing_fakes::RecordingSound sound(log, controls);
    testing_fakes::FakePictures pictures(log);
    SteppingClock clock;
    game::Form1 form(controls, stage, sound, pictures, clock);
    form.Load();
    int strikes = 0;
    constexpr int kTicks = 18'000;
    for (int i = 0; i < kTicks; ++i) {
      if (held) form.KeyDown(ui::kKeySpace, 0);
      log.clear();
      form.Timer(ui::TimerId::Timer1);
      strikes += log.back().rfind("cue petan", 0) == 0 || log.back().rfind("cue shippai", 0) == 0;
      if (!controls.timer(ui::TimerId::Timer1).enabled) form.KeyDown(ui::kKeyEnter, 0);
    }
    EXPECT_NEAR(strikes, kTicks / 18, 4 * 31);  // four standard deviations
  }
}

}  // namespace
