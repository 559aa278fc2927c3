#include "game/form1.h"

namespace game {

using ui::Cue;
using ui::Frame;
using ui::kBest;
using ui::kClock;
using ui::kClosingCount;
using ui::kEndCaption;
using ui::kFrameTick;
using ui::kLifeBar;
using ui::kMissCaption;
using ui::kRestartPrompt;
using ui::kRoundClock;
using ui::kScore;
using ui::TimerId;

namespace {

constexpr int kRoundSeconds = 30;
constexpr int kFullLife = 400;  // px of the life bar
constexpr Score kKneadPoints = 1000;
constexpr int kMissLife = 50;       // px a miss takes
constexpr int kCaptionRise = 10;    // px a tick
constexpr int kCaptionHideAt = 50;  // hidden once its top is this or less
// After its first float the caption restarts 8 px below its design top of
// 144; later miss captions starting lower is intended.
constexpr int kCaptionResetTop = 152;
constexpr int kCountLife = 10;  // px counted per closing tick
constexpr Score kCountPoints = 1000;

}  // namespace

Form1::Form1(ui::Controls& controls, ui::FrameDrawer& stage, ui::SoundSink& sound,
             ui::PictureSource& pictures, Clock& clock)
    : controls_(controls), stage_(stage), sound_(sound), pictures_(pictures), clock_(clock) {}

void Form1::Load() {
  timeleft_ = kRoundSeconds;
  score_ = 0;
  hiscore_ = read_hiscore();
  controls_.set_number(kBest, hiscore_);
  ui::load_pictures(controls_, pictures_);
  moto();
}

void Form1::KeyDown(std::uint16_t key, unsigned /*shift*/) {
  if (key == ui::kKeyEnter) {
    syokika();
  } else if (key == ui::kKeySpace) {
    kneading_ = true;
  }
}

void Form1::KeyUp(std::uint16_t /*key*/, unsigned /*shift*/) { kneading_ = false; }

void Form1::Timer(TimerId timer) {
  switch (timer) {
    case kFrameTick: Timer1_Timer(); break;
    case kRoundClock: Timer2_Timer(); break;
    case kClosingCount: Timer3_Timer(); break;
  }
}

void Form1::syokika() {
  controls_.hide(kRestartPrompt);
  timeleft_ = kRoundSeconds;
  score_ = 0;
  controls_.set_number(kScore, score_);
  controls_.set_width(kLifeBar, kFullLife);
  hiscore_ = read_hiscore();
  controls_.set_number(kBest, hiscore_);
  controls_.set_number(kClock, timeleft_);
  controls_.timer_on(kFrameTick);
  controls_.timer_on(kRoundClock);
  controls_.hide(kEndCaption);
  controls_.timer_off(kClosingCount);
  moto();
}

void Form1::syuuryou() {
  controls_.timer_off(kFrameTick);
  controls_.timer_off(kRoundClock);
  controls_.hide(kMissCaption);
  controls_.show(kEndCaption);
  controls_.timer_on(kClosingCount);
}

void Form1::Timer2_Timer() {
  timeleft_ -= 1;
  controls_.set_number(kClock, timeleft_);
  if (timeleft_ == 0) syuuryou();
}

void Form1::Timer1_Timer() {
  if (kneading_) {
    kone();
  } else {
    moto();
  }

  if (missfloat_) {
    controls_.set_top(kMissCaption, controls_.top(kMissCaption) - kCaptionRise);
    if (controls_.top(kMissCaption) <= kCaptionHideAt) {
      controls_.hide(kMissCaption);
      missfloat_ = false;
      controls_.set_top(kMissCaption, kCaptionResetTop);
    }
  }

  if (strike_value(clock_.time_of_day_ns()) == 1) {
    if (kneading_) {
      shippai();
    } else {
      pomu();
    }
  }
}

void Form1::moto() { stage_.draw(Frame::moto); }

void Form1::kone() {
  stage_.draw(Frame::kone);
  sound_.play(Cue::kone);
  score_ += kKneadPoints;
  controls_.set_number(kScore, score_);
}

void Form1::pomu() {
  stage_.draw(Frame::pomu);
  sound_.play(Cue::petan);
  kneading_ = false;
}

void Form1::shippai() {
  stage_.draw(Frame::shippai);
  controls_.show(kMissCaption);
  sound_.play(Cue::shippai);
  const int width = controls_.width(kLifeBar);
  if (width - kMissLife >= 0) {
    controls_.set_width(kLifeBar, width - kMissLife);
    if (controls_.width(kLifeBar) - kMissLife < 0) syuuryou();
  }
  // These still run when the miss has just ended the round: the count starts
  // from the halved score.
  missfloat_ = true;
  score_ = score_ / 2;  // scores are never negative, so this rounds down
  controls_.set_number(kScore, score_);
}

void Form1::Timer3_Timer() {
  const int width = controls_.width(kLifeBar);
  if (width - kCountLife >= 0) {
    controls_.set_width(kLifeBar, width - kCountLife);
    score_ += kCountPoints;
    controls_.set_number(kScore, score_);
    sound_.play(Cue::pi);
    return;
  }
  controls_.timer_off(kClosingCount);
  if (score_ > hiscore_) save_hiscore(score_);
  controls_.show(kRestartPrompt);
}

}  // namespace game
