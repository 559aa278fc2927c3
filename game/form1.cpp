#include "game/form1.h"

namespace game {

using ui::Cue;
using ui::Frame;
using ui::LabelId;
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
  controls_.set_number(LabelId::Label10, hiscore_);
  ui::load_pictures(controls_, pictures_);
  moto();
}

void Form1::KeyDown(std::uint16_t key, unsigned /*shift*/) {
  if (key == ui::kKeyEnter) {
    syokika();
  } else if (key == ui::kKeySpace) {
    kneading_ = 1;
  }
}

void Form1::KeyUp(std::uint16_t /*key*/, unsigned /*shift*/) { kneading_ = 0; }

void Form1::Timer(TimerId timer) {
  switch (timer) {
    case TimerId::Timer1: Timer1_Timer(); break;
    case TimerId::Timer2: Timer2_Timer(); break;
    case TimerId::Timer3: Timer3_Timer(); break;
  }
}

void Form1::syokika() {
  controls_.hide(LabelId::Label11);
  timeleft_ = kRoundSeconds;
  score_ = 0;
  controls_.set_number(LabelId::Label6, score_);
  controls_.set_width(LabelId::Label2, kFullLife);
  hiscore_ = read_hiscore();
  controls_.set_number(LabelId::Label10, hiscore_);
  controls_.set_number(LabelId::Label4, timeleft_);
  controls_.timer_on(TimerId::Timer1);
  controls_.timer_on(TimerId::Timer2);
  controls_.hide(LabelId::Label8);
  controls_.timer_off(TimerId::Timer3);
  moto();
}

void Form1::syuuryou() {
  controls_.timer_off(TimerId::Timer1);
  controls_.timer_off(TimerId::Timer2);
  controls_.hide(LabelId::Label1);
  controls_.show(LabelId::Label8);
  controls_.timer_on(TimerId::Timer3);
}

void Form1::Timer2_Timer() {
  timeleft_ -= 1;
  controls_.set_number(LabelId::Label4, timeleft_);
  if (timeleft_ == 0) syuuryou();
}

void Form1::Timer1_Timer() {
  if (kneading_ == 1) {
    kone();
  } else {
    moto();
  }

  if (missfloat_ == 1) {
    controls_.set_top(LabelId::Label1, controls_.top(LabelId::Label1) - kCaptionRise);
    if (controls_.top(LabelId::Label1) <= kCaptionHideAt) {
      controls_.hide(LabelId::Label1);
      missfloat_ = 0;
      controls_.set_top(LabelId::Label1, kCaptionResetTop);
    }
  }

  if (strike_value(clock_.time_of_day_ns()) == 1) {
    if (kneading_ == 1) {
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
  controls_.set_number(LabelId::Label6, score_);
}

void Form1::pomu() {
  stage_.draw(Frame::pomu);
  sound_.play(Cue::petan);
  kneading_ = 0;
}

void Form1::shippai() {
  stage_.draw(Frame::shippai);
  controls_.show(LabelId::Label1);
  sound_.play(Cue::shippai);
  const int width = controls_.width(LabelId::Label2);
  if (width - kMissLife >= 0) {
    controls_.set_width(LabelId::Label2, width - kMissLife);
    if (controls_.width(LabelId::Label2) - kMissLife < 0) syuuryou();
  }
  // These still run when the miss has just ended the round: the count starts
  // from the halved score.
  missfloat_ = 1;
  score_ = score_ / 2;  // scores are never negative, so this rounds down
  controls_.set_number(LabelId::Label6, score_);
}

void Form1::Timer3_Timer() {
  const int width = controls_.width(LabelId::Label2);
  if (width - kCountLife >= 0) {
    controls_.set_width(LabelId::Label2, width - kCountLife);
    score_ += kCountPoints;
    controls_.set_number(LabelId::Label6, score_);
    sound_.play(Cue::pi);
    return;
  }
  controls_.timer_off(TimerId::Timer3);
  if (score_ > hiscore_) save_hiscore(score_);
  controls_.show(LabelId::Label11);
}

}  // namespace game
