/*
 * Plays rounds of game::Form1 from short scripts, with recording fakes for the stage, sound and
 * pictures, a scripted clock and a temporary working directory that holds the score file. run()
 * splits a script into words, step() turns a word into a call on the form, and tick() passes a
 * timer event on only while that timer is enabled. Results are read from the controls, the form,
 * the score file and one shared log, which keeps frames, pictures and cues in the order they
 * happened. Successive run() calls in a test act on the same form, so each script starts from the
 * state the last one left.
 */
#include <gtest/gtest.h>

#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "fakes.h"
#include "game/form1.h"

namespace {

using testing_fakes::Log;
using ui::LabelId;
using ui::TimerId;

// The round logic with fakes around it, in its own working directory.
class Round : public ::testing::Test {
 protected:
  Round()
      : stage(log),
        sound(log, controls),
        pictures(log),
        form(controls, stage, sound, pictures, clock) {
    testing_fakes::write_file("saitoku.dat", "1234\n");
  }

  // Runs a little script: load, enter, space, up, key:N, shift+space,
  // ctrl+enter, t1, t2, t3 (a tick of a running timer), strike, calm, and
  // "xN" after a word repeats it.
  void run(const std::string& script) {
    std::istringstream words(script);
    std::string w;
    while (words >> w) {
      int times = 1;
      // The first 'x' with a digit after it splits off the count: "t2x30" becomes "t2", run 30
      // times. Only the first 'x' of a word is looked at, so a step name that holds one itself
      // would not repeat properly.
      if (auto x = w.find('x'); x != std::string::npos && x + 1 < w.size() &&
                                std::isdigit(static_cast<unsigned char>(w[x + 1]))) {
        times = std::stoi(w.substr(x + 1));
        w = w.substr(0, x);
      }
      for (int i = 0; i < times; ++i) step(w);
    }
  }

  // FAIL() returns from this function alone, so after an unknown word is reported the rest of the
  // script still runs. "strike" and "calm" set a state that lasts until the other one, not a
  // single event.
  void step(const std::string& w) {
    if (w == "load")
      form.Load();
    else if (w == "enter")
      form.KeyDown(ui::kKeyEnter, ui::kShiftNone);
    else if (w == "ctrl+enter")
      form.KeyDown(ui::kKeyEnter, ui::kCtrl);
    else if (w == "space")
      form.KeyDown(ui::kKeySpace, ui::kShiftNone);
    else if (w == "shift+space")
      form.KeyDown(ui::kKeySpace, ui::kShift);
    else if (w == "up")
      form.KeyUp(ui::kKeySpace, ui::kShiftNone);
    else if (w.rfind("key:", 0) == 0)
      form.KeyDown(static_cast<std::uint16_t>(std::stoi(w.substr(4))), 0);
    else if (w.rfind("keyup:", 0) == 0)
      form.KeyUp(static_cast<std::uint16_t>(std::stoi(w.substr(6))), 0);
    else if (w == "t1")
      tick(TimerId::Timer1);
    else if (w == "t2")
      tick(TimerId::Timer2);
    else if (w == "t3")
      tick(TimerId::Timer3);
    else if (w == "strike")
      clock.strike = true;
    else if (w == "calm")
      clock.strike = false;
    else
      FAIL() << "unknown step " << w;
  }

  // As the loop does: a stopped timer gets no tick, so a round that ends a
  // tick early shows in what the later ticks leave.
  void tick(TimerId t) {
    if (controls.timer(t).enabled) form.Timer(t);
  }

  // What a player sees, in one line, so a table can say it.
  std::string view() const {
    // The digits of "timers" are Timer1, Timer2 and Timer3 in that order, and "shown" lists
    // Label1, Label8 and Label11. So "timers=001 shown=-8-" means that only Timer3 runs and, of
    // the three labels, only Label8 is visible.
    std::ostringstream s;
    s << "time=" << controls.label(LabelId::Label4).text
      << " score=" << controls.label(LabelId::Label6).text
      << " best=" << controls.label(LabelId::Label10).text
      << " life=" << controls.width(LabelId::Label2) << " timers=" << on(TimerId::Timer1)
      << on(TimerId::Timer2) << on(TimerId::Timer3) << " shown=" << shown(LabelId::Label1, "1")
      << shown(LabelId::Label8, "8") << shown(LabelId::Label11, "11")
      << " kneading=" << form.kneading();
    return s.str();
  }
  char on(TimerId t) const { return controls.timer(t).enabled ? '1' : '0'; }
  std::string shown(LabelId l, const char* n) const { return controls.label(l).shown ? n : "-"; }

  // Members are constructed in the order declared here, so the log and the controls must stay
  // above the fakes and the form that are given them.
  Log log;
  ui::Controls controls;
  testing_fakes::RecordingStage stage;
  testing_fakes::RecordingSound sound;
  testing_fakes::FakePictures pictures;
  testing_fakes::ScriptedClock clock;
  game::Form1 form;
  testing_fakes::TempDir dir_;  // constructed before the file is written
};

// ---------------------------------------------------------------- the round

struct RoundCase {
  const char* name;
  const char* script;
  const char* view;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

// In the finished rows, t3x41 is 40 ticks that each turn 10 of the 400 life into 1000 points, then
// one that ends the count: 40000. In the held Enter row, 29 ticks leave 1, Enter sets 30 again,
// and 29 more leave 1. Enter resets the score but not the hands, so kneading=1 outlives it after
// "space t1x3". Releasing key 65 clears kneading although Space was never released.
const RoundCase kRoundCases[] = {
    {"start_up", "load", "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"one_clock_tick", "load t2",
     "time=29 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"thirtieth_tick_ends_the_round", "load t2x30",
     "time=0 score=0 best=1234 life=400 timers=001 shown=-8- kneading=0"},
    {"enter_while_playing", "load space t1x3 t2x10 enter",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=1"},
    {"enter_while_counting", "load t2x30 t3x5 enter",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"enter_when_finished", "load t2x30 t3x41 enter",
     "time=30 score=0 best=40000 life=400 timers=110 shown=--- kneading=0"},
    {"enter_held_never_runs_out", "load t2x29 enter enter enter t2x29",
     "time=1 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"ctrl_enter_restarts", "load t2x7 ctrl+enter",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"space_then_repeats", "load space space space",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=1"},
    {"shift_space_kneads", "load shift+space",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=1"},
    {"release_clears", "load space up",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"other_key_release_clears_while_space_held", "load space key:65 keyup:65",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0"},
    {"other_key_down_changes_nothing", "load space key:65 key:16 key:17",
     "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=1"},
    {"keys_act_when_finished", "load t2x30 t3x41 space",
     "time=0 score=40000 best=1234 life=0 timers=000 shown=-811 kneading=1"},
};

// Round is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base and make the class ambiguous.
class RoundTable : public Round, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(RoundTable, ShowsWhatThePlayerShouldSee) {
  run(GetParam().script);
  EXPECT_EQ(view(), GetParam().view);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, RoundTable, ::testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The log does not record the file being read. That it comes before the pictures follows from the
// next test, where a missing file leaves the log empty.
TEST_F(Round, LoadReadsTheBestBeforeThePicturesAndDrawsMoto) {
  run("load");
  EXPECT_EQ(log, (Log{"picture neko1.jpg", "picture neko2.jpg", "picture back.jpg", "frame moto"}));
  EXPECT_EQ(form.timeleft(), 30);
  EXPECT_EQ(form.hiscore(), 1234);
}

TEST_F(Round, MissingFileAtStartUpStopsBeforeAnyPicture) {
  std::filesystem::remove("saitoku.dat");
  EXPECT_THROW(run("load"), game::HiscoreError);
  EXPECT_TRUE(log.empty());
}

TEST_F(Round, MissingFileAtEnterStopsAfterTheFirstFiveSteps) {
  // Three ticks of the count bring the score to 3000 and the life to 370, so the 0 and 400
  // expected below can only come from Enter.
  run("load t2x30 t3x3");
  std::filesystem::remove("saitoku.dat");
  EXPECT_THROW(run("enter"), game::HiscoreError);
  // Steps 1 to 5 ran (prompt hidden, score and life reset), nothing after.
  EXPECT_EQ(view(), "time=0 score=0 best=1234 life=400 timers=001 shown=-8- kneading=0");
}

TEST_F(Round, EnterReadsTheFileAgain) {
  run("load");
  testing_fakes::write_file("saitoku.dat", "777\n");
  run("enter");
  EXPECT_EQ(controls.label(LabelId::Label10).text, "777");
}

TEST_F(Round, ClockStopsWhenAMissEndsTheRound) {
  // Three clock ticks leave 27, then eight misses at 50 each use up the 400 of life.
  run("load space t2x3 strike t1x8");
  EXPECT_EQ(controls.label(LabelId::Label4).text, "27");
  EXPECT_FALSE(controls.timer(TimerId::Timer2).enabled);
}

// ----------------------------------------------------------- the frame tick

TEST_F(Round, TickOrders) {
  struct Case {
    const char* script;
    Log log;
    const char* score;
  };
  // A cue entry holds the score and life at the moment it sounds. In the last case the kone cue
  // sees 0, the tick adds 1000, the shippai cue sees 1000, and the miss then halves it to 500.
  const Case cases[] = {
      {"t1", {"frame moto"}, "0"},
      {"space t1", {"frame kone", "cue kone.wav score=0 life=400"}, "1000"},
      {"strike t1", {"frame moto", "frame pomu", "cue petan.wav score=0 life=400"}, "0"},
      {"space strike t1",
       {"frame kone", "cue kone.wav score=0 life=400", "frame shippai",
        "cue shippai.wav score=1000 life=400 caption"},
       "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // One form serves all the cases: calm and up undo a strike or a held Space from the case
    // before, and the entries that load makes are cleared before the script under test.
    run("calm load up");
    log.clear();
    run(c.script);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(controls.label(LabelId::Label6).text, c.score);
    run("enter");
  }
}

TEST_F(Round, PoundTakesTheHandsOut) {
  run("load space");
  // pomu only comes with the hands out, and leaves them out.
  run("strike up t1");
  EXPECT_FALSE(form.kneading());
  EXPECT_EQ(form.score(), 0);
}

TEST_F(Round, KneadingAddsAThousandATick) {
  run("load space t1x25");
  EXPECT_EQ(form.score(), 25000);
  EXPECT_EQ(controls.label(LabelId::Label6).text, "25000");
}

// Each tick first adds 1000 and then halves: 1000 gives 500, 1500 gives 750, 1750 gives 875, and
// 1875 gives 937, with the half dropped.
TEST_F(Round, MissesHalveTheScoreRoundingDown) {
  run("load space strike");
  std::vector<game::Score> scores;
  for (int i = 0; i < 4; ++i) {
    run("t1");
    scores.push_back(form.score());
  }
  EXPECT_EQ(scores, (std::vector<game::Score>{500, 750, 875, 937}));
}

// The score goes on from 937 through 968, 984 and 992. The eighth miss makes that 1992 and halves
// it to 996, while the life falls from 50 to 0.
TEST_F(Round, SevenMissesLeaveFiftyTheEighthEndsTheRoundInsideTheTick) {
  run("load space strike t1x7");
  EXPECT_EQ(controls.width(LabelId::Label2), 50);
  EXPECT_TRUE(controls.timer(TimerId::Timer1).enabled);
  run("t1");
  EXPECT_EQ(view(), "time=30 score=996 best=1234 life=0 timers=001 shown=-8- kneading=1");
  // The rest of the tick ran after the round had ended.
  EXPECT_TRUE(form.missfloat());
  // The miss cue sounded before the life bar and the score changed.
  EXPECT_EQ(log.back(), "cue shippai.wav score=1992 life=50 caption");
}

// The caption's top after each tick, negative while it is hidden.
class Caption : public Round {
 protected:
  std::vector<int> tops(int ticks) {
    std::vector<int> out;
    for (int i = 0; i < ticks; ++i) {
      run("t1");
      const int top = controls.top(LabelId::Label1);
      out.push_back(controls.label(LabelId::Label1).shown ? top : -top);
    }
    return out;
  }
};

TEST_F(Caption, FirstRiseStartsAt144LaterOnesAt152) {
  run("load space strike");
  EXPECT_EQ(tops(1), (std::vector<int>{144}));  // shown where it stands
  run("calm up");
  // A tick lifts the caption by 10. The tick after 54 hides it and puts its top at 152, where the
  // next rise begins; that one has ten visible steps down to 52 instead of nine.
  EXPECT_EQ(tops(10), (std::vector<int>{134, 124, 114, 104, 94, 84, 74, 64, 54, -152}));
  EXPECT_FALSE(form.missfloat());
  run("space strike");
  EXPECT_EQ(tops(1), (std::vector<int>{152}));
  run("calm up");
  EXPECT_EQ(tops(11), (std::vector<int>{142, 132, 122, 112, 102, 92, 82, 72, 62, 52, -152}));
}

TEST_F(Caption, ASecondMissDuringARiseLeavesItWhereItIs) {
  run("load space strike");
  tops(1);
  run("calm");
  EXPECT_EQ(tops(3), (std::vector<int>{134, 124, 114}));
  run("strike");
  // The tick moves the caption before it handles the miss, so 114 becomes 104, and the new miss
  // does not send it back to the start.
  EXPECT_EQ(tops(1), (std::vector<int>{104}));  // rose, then shown again where it was
  run("calm up");
  EXPECT_EQ(tops(6), (std::vector<int>{94, 84, 74, 64, 54, -152}));
}

TEST_F(Caption, EnterDuringPlayDrawsMotoAndLeavesAFloatingCaptionRising) {
  run("load space strike");
  tops(1);
  run("calm");
  EXPECT_EQ(tops(2), (std::vector<int>{134, 124}));
  log.clear();
  run("enter");
  EXPECT_EQ(log, (Log{"frame moto"}));
  EXPECT_TRUE(controls.label(LabelId::Label1).shown);
  EXPECT_EQ(controls.top(LabelId::Label1), 124);
  EXPECT_TRUE(form.missfloat());
  EXPECT_EQ(tops(2), (std::vector<int>{114, 104}));
}

// The end of a round hides Label1 but leaves missfloat() set, and Enter does not clear it. The top
// therefore keeps moving in the next round, and only the tick that puts it back at 152 ends the
// rise.
TEST_F(Caption, ARiseCutShortByTheEndGoesOnUnseenInTheNextRound) {
  run("load space t1x4 strike t1x8");  // the eighth miss ends the round
  EXPECT_FALSE(controls.label(LabelId::Label1).shown);
  EXPECT_TRUE(form.missfloat());
  run("calm up enter");
  EXPECT_EQ(controls.top(LabelId::Label1), 144 - 70);  // rose seven ticks before the end
  EXPECT_EQ(tops(3), (std::vector<int>{-64, -54, -152}));
  EXPECT_FALSE(form.missfloat());
}

// ------------------------------------------------------- the closing count

TEST_F(Round, CountFromFullLifeBeepsFortyTimesAndFinishesOnThe41st) {
  run("load t2x30");
  log.clear();
  run("t3x40");
  EXPECT_EQ(log.size(), 40u);
  // Here the cue sounds after the change: the first one already sees 1000 points and a life of
  // 390, unlike the cues of the frame tick.
  EXPECT_EQ(log.front(), "cue pi.wav score=1000 life=390");
  EXPECT_EQ(log.back(), "cue pi.wav score=40000 life=0");
  EXPECT_TRUE(controls.timer(TimerId::Timer3).enabled);
  EXPECT_FALSE(controls.label(LabelId::Label11).shown);
  // The bar is already empty, so this tick adds no points and no beep; it stops the timer, saves
  // the score and shows Label11.
  run("t3");
  EXPECT_EQ(log.size(), 40u);
  EXPECT_EQ(view(), "time=0 score=40000 best=1234 life=0 timers=000 shown=-811 kneading=0");
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "40000\n");
  EXPECT_EQ(form.hiscore(), 1234);  // the new best shows only after Enter
  run("enter");
  EXPECT_EQ(controls.label(LabelId::Label10).text, "40000");
}

TEST_F(Round, CountFromFiftyAndFromAnEmptyBar) {
  // Seven misses leave a life of 50, which is five ticks of the count; the sixth finds the bar
  // empty and finishes. With eight misses the bar starts empty, so the very first tick finishes.
  run("load space strike t1x7 calm up t2x30");
  const game::Score before = form.score();
  log.clear();
  run("t3x5");
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(form.score(), before + 5000);
  EXPECT_TRUE(controls.timer(TimerId::Timer3).enabled);
  run("t3");
  EXPECT_FALSE(controls.timer(TimerId::Timer3).enabled);
  EXPECT_TRUE(controls.label(LabelId::Label11).shown);

  run("enter space strike t1x8");
  log.clear();
  run("t3");
  EXPECT_TRUE(log.empty());  // no beep, no points
  EXPECT_EQ(form.score(), 996);
  EXPECT_TRUE(controls.label(LabelId::Label11).shown);
}

TEST_F(Round, AnEqualScoreIsNotSavedAHigherOneIsSavedOnce) {
  // The number is read from the front of the line. A save would write just "40000" and a newline,
  // so the words after it show that the file was not rewritten.
  testing_fakes::write_file("saitoku.dat", "40000 kept as it is\n");
  run("load t2x30 t3x41");
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "40000 kept as it is\n");
  EXPECT_TRUE(controls.label(LabelId::Label11).shown);

  testing_fakes::write_file("saitoku.dat", "39999\n");
  run("enter t2x30 t3x41");
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "40000\n");
  EXPECT_FALSE(controls.timer(TimerId::Timer3).enabled);  // so no second save
}

TEST_F(Round, EnterDuringTheCountStopsItAndSavesNothing) {
  // Ten ticks make 10000, which would beat 1234, so an unchanged file shows that a score is saved
  // only when the count finishes.
  run("load t2x30 t3x10 enter");
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "1234\n");
  EXPECT_EQ(view(), "time=30 score=0 best=1234 life=400 timers=110 shown=--- kneading=0");
}

TEST_F(Round, AFailedSaveEndsWithTheTimerOffAndNoPrompt) {
  if (!testing_fakes::can_stage_a_failed_save()) GTEST_SKIP() << "needs POSIX permissions";
#ifndef _WIN32
  run("load t2x30 t3x40");
  // The last tick of the count runs in a child whose disk fills after one
  // byte (the file size limit binds root too); it reports what it sees.
  const auto r = testing_fakes::in_child([&] {
    // Going over the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and the form can report it. Both settings
    // stay with the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit one_byte{1, 1};
    if (::setrlimit(RLIMIT_FSIZE, &one_byte) != 0) return std::string("no limit");
    std::string said;
    try {
      run("t3");
      said = "no error";
    } catch (const game::HiscoreError& e) {
      said = e.what();
    }
    // The child works on its own copy of the form, so its state has to travel back as text. Timer3
    // off with no prompt shows that the timer stops before the save and Label11 appears only after
    // it succeeds.
    return said + " timer3=" + on(TimerId::Timer3) + " prompt=" + shown(LabelId::Label11, "11");
  });
  ASSERT_TRUE(r.exited);
  const std::string full = (std::filesystem::current_path() / "saitoku.dat").string();
  EXPECT_EQ(r.said.rfind("cannot save the high score: " + full + ": cannot write: ", 0), 0u)
      << r.said;
  EXPECT_NE(r.said.find(" timer3=0 prompt=-"), std::string::npos) << r.said;
  EXPECT_EQ(testing_fakes::read_file("saitoku.dat"), "1234\n");
  // A failed save must also remove its temporary file, so nothing but the score file may be left
  // here.
  EXPECT_EQ(testing_fakes::other_entries(".", {"saitoku.dat"}), std::vector<std::string>{});
#endif
}

}  // namespace
