#include <gtest/gtest.h>

#include "ui/timers.h"

namespace {

using ui::TimerId;

// Ticks of one timer while only it runs, fed with a clock that wakes a few
// ms late each time, as a real loop does.
std::vector<std::uint64_t> ticks_of(TimerId only, int count, std::uint64_t lateness) {
  ui::Controls c;
  for (int i = 0; i < ui::kTimerCount; ++i) c.timer_off(static_cast<TimerId>(i));
  c.timer_on(only);
  ui::TimerSchedule s;
  s.sync(c, 0);
  std::vector<std::uint64_t> at;
  while (static_cast<int>(at.size()) < count) {
    const std::uint64_t now = *s.next_due() + lateness;
    const auto t = s.take_due(now);
    EXPECT_EQ(t, only);
    at.push_back(now);
  }
  return at;
}

TEST(Timers, OneSecondTimerKeepsItsBeatWithoutDrift) {
  const auto at = ticks_of(TimerId::Timer2, 30, 3);
  EXPECT_EQ(at.front(), 1003u);
  EXPECT_EQ(at.back(), 30003u);  // 30 late wake-ups do not add up
}

TEST(Timers, OneMillisecondTimersTickAtTheSystemTimerPeriod) {
  EXPECT_EQ(ui::kSystemTimerPeriodMs, 55);
  const auto at = ticks_of(TimerId::Timer1, 3, 0);
  EXPECT_EQ(at, (std::vector<std::uint64_t>{55, 110, 165}));
  EXPECT_EQ(ui::effective_interval_ms(1000), 1000);
}

TEST(Timers, TicksDoNotPileUpAfterAStall) {
  ui::Controls c;
  ui::TimerSchedule s;
  s.sync(c, 0);
  // A handler held the loop for a whole second: Timer1 missed 18 ticks.
  std::vector<TimerId> fired;
  while (auto t = s.take_due(1000)) fired.push_back(*t);
  EXPECT_EQ(fired, (std::vector<TimerId>{TimerId::Timer1, TimerId::Timer2}));
  EXPECT_EQ(*s.next_due(), 1055u);
}

TEST(Timers, APassExactlyOnePeriodLateDeliversOneTick) {
  ui::Controls c;
  for (int i = 0; i < ui::kTimerCount; ++i) c.timer_off(static_cast<TimerId>(i));
  c.timer_on(TimerId::Timer1);
  ui::TimerSchedule s;
  s.sync(c, 0);
  // Due at 55; the loop wakes at 110, when the next one would be due.
  int fired = 0;
  while (s.take_due(110)) ++fired;
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(*s.next_due(), 165u);
}

TEST(Timers, SwitchedOnAfreshWaitsAFullIntervalStayingOnKeepsTheBeat) {
  ui::Controls c;
  ui::TimerSchedule s;
  s.sync(c, 0);
  c.timer_off(TimerId::Timer1);
  c.timer_on(TimerId::Timer2);  // already on: keeps its beat
  s.sync(c, 700);
  EXPECT_EQ(*s.next_due(), 1000u);
  c.timer_on(TimerId::Timer3);
  s.sync(c, 980);
  EXPECT_EQ(*s.next_due(), 1000u);
  EXPECT_EQ(s.take_due(1000), TimerId::Timer2);
  EXPECT_EQ(*s.next_due(), 1035u);
  c.timer_off(TimerId::Timer2);
  c.timer_off(TimerId::Timer3);
  s.sync(c, 1001);
  EXPECT_FALSE(s.next_due().has_value());
  EXPECT_FALSE(s.take_due(5000).has_value());
}

// Timers due at the same instant come in the order of their numbers,
// whichever was switched on first.
TEST(Timers, TiesComeInTheOrderOfTheTimersNumbers) {
  ui::Controls c;
  c.timer_off(TimerId::Timer1);
  c.timer_off(TimerId::Timer2);
  c.timer_on(TimerId::Timer3);
  ui::TimerSchedule s;
  s.sync(c, 0);
  c.timer_on(TimerId::Timer1);  // switched on after Timer3, due at the same 55
  s.sync(c, 0);
  std::vector<TimerId> fired;
  while (auto t = s.take_due(55)) fired.push_back(*t);
  EXPECT_EQ(fired, (std::vector<TimerId>{TimerId::Timer1, TimerId::Timer3}));
}

// Off and on again between two looks is a fresh start: a whole interval
// from the switch, not the old beat.
TEST(Timers, SwitchedOffAndOnAgainBetweenTwoSyncsStartsAfresh) {
  ui::Controls c;
  c.timer_off(TimerId::Timer2);
  c.timer_off(TimerId::Timer3);
  ui::TimerSchedule s;
  s.sync(c, 0);
  EXPECT_EQ(*s.next_due(), 55u);
  c.timer_off(TimerId::Timer1);
  c.timer_on(TimerId::Timer1);
  s.sync(c, 30);
  EXPECT_EQ(*s.next_due(), 85u);
  EXPECT_FALSE(s.take_due(55).has_value()) << "the old beat is gone";
  EXPECT_EQ(s.take_due(85), TimerId::Timer1);
}

}  // namespace
