#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>

#include "fakes.h"
#include "game/form1.h"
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
    if (on_timer) on_timer();
  }
  std::vector<std::string> log;
  std::function<void()> on_timer;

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
  const auto next = loop.pass(source);
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(form.log, (std::vector<std::string>{"load@0", "t1@2500", "t2@2500"}));
  EXPECT_EQ(next.wait_ms, std::optional<std::uint64_t>(55));
}

// A tick handler that takes longer than its slot: the loop neither freezes
// (a wait that wrapped around would sleep for ages) nor delivers the missed
// ticks in a burst; the game keeps going, one tick a pass.
TEST_F(Looping, AHandlerThatOverrunsItsSlotNeitherFreezesNorPilesUp) {
  form.on_timer = [&] { source.now += 80; };
  ASSERT_TRUE(loop.load(0));
  source.now = 55;
  int passes = 0;
  while (source.now < 2000) {
    const auto next = loop.pass(source);
    ASSERT_TRUE(next.ok);
    ASSERT_TRUE(next.wait_ms.has_value());
    ASSERT_LE(*next.wait_ms, 55u) << "at " << source.now;
    source.now += *next.wait_ms;
    ++passes;
  }
  int t1 = 0, t2 = 0;
  for (const auto& e : form.log) {
    t1 += e.rfind("t1@", 0) == 0;
    t2 += e.rfind("t2@", 0) == 0;
  }
  // 80 ms a handler: at most one frame tick per 80 ms, and the clock still
  // ticks about once a second.
  EXPECT_LE(t1, 2000 / 80 + 1);
  EXPECT_GE(t1, 2000 / 80 - 3);
  EXPECT_GE(t2, 1);
  EXPECT_LE(passes, t1 + t2 + 1) << "every pass delivered a tick: no idle spinning";
}

TEST_F(Looping, ResyncDropsMissedTicksAndWaitsAWholeInterval) {
  ASSERT_TRUE(loop.load(0));
  loop.resync(10'000);  // a hidden browser tab came back
  source.now = 10'000;
  const auto next = loop.pass(source);
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(next.wait_ms, std::optional<std::uint64_t>(55));
  EXPECT_EQ(form.log.size(), 1u) << "no tick is due right after a resync";
}

TEST_F(Looping, ATimerSwitchedOnByAKeyWaitsAWholeInterval) {
  ASSERT_TRUE(loop.load(0));
  ASSERT_TRUE(loop.key_down(ui::kKeyEnter, 0, 30));
  controls.timer_off(TimerId::Timer1);
  controls.timer_off(TimerId::Timer2);
  ASSERT_TRUE(loop.key_up(ui::kKeyEnter, 0, 30));
  source.now = 30;
  EXPECT_EQ(loop.pass(source).wait_ms, std::optional<std::uint64_t>(55));  // Timer3 from 30
  controls.timer_off(TimerId::Timer3);
  ASSERT_TRUE(loop.key_up(ui::kKeyEnter, 0, 40));
  source.now = 40;
  EXPECT_FALSE(loop.pass(source).wait_ms.has_value()) << "no timer runs: wait for keys only";
}

TEST_F(Looping, AFailingHandlerEndsTheRunWithItsMessage) {
  source.end = 5000;
  source.keys = {{200, 99, true}};
  ASSERT_TRUE(loop.load(0));
  EXPECT_EQ(loop.run(source), 1);
  EXPECT_EQ(loop.error(), "saitoku.dat: gone");
  EXPECT_EQ(form.log.back(), "t1@165") << "nothing runs after the failure";
}

// The real round, never touched: after the closing count's last tick the
// restart prompt must already be on the screen when the loop goes to sleep,
// for no event will come to paint it.
class TextCanvas final : public ui::Canvas {
 public:
  void stage(const ui::Image32&, const ui::Rect&, int, int) override {}
  void fill(const ui::Rect&, ui::Pixel) override {}
  int text_width(int, const std::string& t) override { return static_cast<int>(t.size()); }
  void text(int, ui::Pixel, const std::string& t, int, int, const ui::Rect&) override {
    drawn.push_back(t);
  }
  void show(const std::vector<ui::Rect>&) override {}
  bool drew(const std::string& t) const {
    return std::find(drawn.begin(), drawn.end(), t) != drawn.end();
  }
  std::vector<std::string> drawn;
};

class UntouchedRound final : public ui::EventSource {
 public:
  std::uint64_t now = 0;
  std::function<void()> on_sleep;
  std::uint64_t now_ms() override { return now; }
  Flow pump(ui::Loop&, std::optional<std::uint64_t> timeout) override {
    if (!timeout) {
      on_sleep();  // no timer runs: only a key could wake the loop now
      return Flow::closed;
    }
    now += *timeout;
    return now < 120'000 ? Flow::go_on : Flow::failed;
  }
};

TEST(LoopOrder, TheRestartPromptIsOnScreenWhenTheCountEndsWithNoFurtherEvent) {
  testing_fakes::TempDir dir;
  testing_fakes::write_file("saitoku.dat", "0\n");
  testing_fakes::Log log;
  ui::Controls controls;
  TextCanvas canvas;
  ui::Painter painter(controls, canvas);
  testing_fakes::RecordingStage stage(log);
  testing_fakes::RecordingSound sound(log, controls);
  testing_fakes::FakePictures pictures(log);
  testing_fakes::ScriptedClock clock;
  game::Form1 form(controls, stage, sound, pictures, clock);
  ui::Loop loop(controls, form, painter);
  UntouchedRound source;
  bool prompt_on_screen = false;
  source.on_sleep = [&] {
    ASSERT_TRUE(controls.label(ui::LabelId::Label11).shown) << "the round has not finished";
    prompt_on_screen = canvas.drew("[Enter]＝再スタート");
  };
  ASSERT_TRUE(loop.load(0));
  loop.expose();
  ASSERT_EQ(loop.run(source), 0) << loop.error();
  EXPECT_TRUE(prompt_on_screen);
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "40000\n");
}

}  // namespace
