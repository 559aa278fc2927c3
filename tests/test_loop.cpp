#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "ui/loop.h"

namespace {

using ui::TimerId;

class NullCanvas final : public ui::Canvas {
 public:
  void stage(const ui::Image32&, const ui::Rect&, int, int) override {}
  void fill(const ui::Rect&, ui::Pixel) override {}
  int text_width(int, const std::string&) override { return 0; }
  void text(int, ui::Pixel, const std::string&, int, int, const ui::Rect&) override {}
  void show(const std::vector<ui::Rect>&) override { ++shows; }
  int shows = 0;
};

// Logs the events with the time they came at; Enter switches Timer3 on, a
// key code 99 throws.
class LoggingForm final : public ui::FormEvents {
 public:
  LoggingForm(ui::Controls& c, const std::uint64_t& now) : controls_(c), now_(now) {}
  void Load() override { log.push_back("load@" + std::to_string(now_)); }
  void KeyDown(std::uint16_t key, unsigned) override {
    if (key == 99) throw std::runtime_error("saitoku.dat: gone");
    if (key == ui::kKeyEnter) controls_.timer_on(TimerId::Timer3);
    log.push_back("down" + std::to_string(key) + "@" + std::to_string(now_));
  }
  void KeyUp(std::uint16_t key, unsigned) override {
    log.push_back("up" + std::to_string(key) + "@" + std::to_string(now_));
  }
  void Timer(TimerId t) override {
    log.push_back("t" + std::to_string(ui::index(t) + 1) + "@" + std::to_string(now_));
    controls_.set_number(ui::LabelId::Label4, static_cast<long long>(now_));
  }
  std::vector<std::string> log;

 private:
  ui::Controls& controls_;
  const std::uint64_t& now_;
};

// A queue of key events at given times; the clock jumps to where the loop
// would wake.
class ScriptedSource final : public ui::EventSource {
 public:
  struct Key {
    std::uint64_t at;
    std::uint16_t code;
    bool down;
  };
  std::uint64_t now = 0;
  std::uint64_t end = 0;
  std::deque<Key> keys;
  std::vector<std::optional<std::uint64_t>> waits;

  std::uint64_t now_ms() override { return now; }
  Flow pump(ui::Loop& loop, std::optional<std::uint64_t> timeout) override {
    waits.push_back(timeout);
    std::uint64_t wake = timeout ? now + *timeout : end;
    if (!keys.empty() && keys.front().at < wake) wake = std::max(now, keys.front().at);
    if (wake >= end) return Flow::closed;
    now = wake;
    while (!keys.empty() && keys.front().at <= now) {
      const Key k = keys.front();
      keys.pop_front();
      const bool ok = k.down ? loop.key_down(k.code, 0, now) : loop.key_up(k.code, 0, now);
      if (!ok) return Flow::failed;
    }
    return Flow::go_on;
  }
};

class Looping : public ::testing::Test {
 protected:
  ui::Controls controls;
  NullCanvas canvas;
  ui::Painter painter{controls, canvas};
  ScriptedSource source;
  LoggingForm form{controls, source.now};
  ui::Loop loop{controls, form, painter};
};

TEST_F(Looping, TimersTickAtTheirPaceAndKeysComeBetweenTicks) {
  source.end = 1200;
  source.keys = {{60, 32, true}, {100, 32, false}};
  ASSERT_TRUE(loop.load(0));
  EXPECT_EQ(loop.run(source), 0);
  // Timer1 every 55 ms from Load, Timer2 at 1000; the keys in between.
  std::vector<std::string> expected = {"load@0", "t1@55", "down32@60", "up32@100"};
  for (int t = 110; t < 1200; t += 55) {
    if (t > 1000 && t - 55 < 1000) expected.push_back("t2@1000");
    expected.push_back("t1@" + std::to_string(t));
  }
  EXPECT_EQ(form.log, expected);
  EXPECT_GT(canvas.shows, 15) << "label changes reach the screen when the loop is idle";
}

TEST_F(Looping, AfterAStallEachTimerTicksOnceAndTheBeatGoesOn) {
  ASSERT_TRUE(loop.load(0));
  source.now = 2500;  // a handler held the loop for 2.5 s
  ASSERT_TRUE(loop.run_timers(source));
  EXPECT_EQ(form.log, (std::vector<std::string>{"load@0", "t1@2500", "t2@2500"}));
  EXPECT_EQ(loop.wait_ms(2500), std::optional<std::uint64_t>(55));
}

TEST_F(Looping, ResyncDropsMissedTicksAndWaitsAWholeInterval) {
  ASSERT_TRUE(loop.load(0));
  loop.resync(10'000);  // a hidden browser tab came back
  EXPECT_EQ(loop.wait_ms(10'000), std::optional<std::uint64_t>(55));
  source.now = 10'000;
  ASSERT_TRUE(loop.run_timers(source));
  EXPECT_EQ(form.log.size(), 1u) << "no tick is due right after a resync";
}

TEST_F(Looping, ATimerSwitchedOnByAKeyWaitsAWholeInterval) {
  ASSERT_TRUE(loop.load(0));
  ASSERT_TRUE(loop.key_down(ui::kKeyEnter, 0, 30));
  controls.timer_off(TimerId::Timer1);
  controls.timer_off(TimerId::Timer2);
  ASSERT_TRUE(loop.key_up(ui::kKeyEnter, 0, 30));
  EXPECT_EQ(loop.wait_ms(30), std::optional<std::uint64_t>(55));  // Timer3 from 30
  controls.timer_off(TimerId::Timer3);
  ASSERT_TRUE(loop.key_up(ui::kKeyEnter, 0, 40));
  EXPECT_FALSE(loop.wait_ms(40).has_value()) << "no timer runs: wait for keys only";
}

TEST_F(Looping, AFailingHandlerEndsTheRunWithItsMessage) {
  source.end = 5000;
  source.keys = {{200, 99, true}};
  ASSERT_TRUE(loop.load(0));
  EXPECT_EQ(loop.run(source), 1);
  EXPECT_EQ(loop.error(), "saitoku.dat: gone");
  EXPECT_EQ(form.log.back(), "t1@165") << "nothing runs after the failure";
}

}  // namespace
