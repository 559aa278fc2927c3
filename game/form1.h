// Form1's round logic: the round state, the keys, the round clock, the frame
// tick and the closing count. Driven only by the event calls, so tests run
// it tick by tick without a window.
#pragma once

#include <cstdint>

#include "game/hiscore.h"
#include "game/strike.h"
#include "ui/controls.h"
#include "ui/cues.h"
#include "ui/events.h"
#include "ui/frames.h"
#include "ui/pictures.h"
#include "ui/stage.h"

namespace game {

class Form1 final : public ui::FormEvents {
 public:
  Form1(ui::Controls& controls, ui::FrameDrawer& stage, ui::SoundSink& sound,
        ui::PictureSource& pictures, Clock& clock);

  void Load() override;
  void KeyDown(std::uint16_t key, unsigned shift) override;
  void KeyUp(std::uint16_t key, unsigned shift) override;
  void Timer(ui::TimerId timer) override;

  int timeleft() const { return timeleft_; }
  Score score() const { return score_; }
  Score hiscore() const { return hiscore_; }
  bool kneading() const { return kneading_; }
  bool missfloat() const { return missfloat_; }

 private:
  void Timer1_Timer();  // the frame tick
  void Timer2_Timer();  // the round clock
  void Timer3_Timer();  // the closing count

  void syokika();   // start or restart a round
  void syuuryou();  // end the round
  void moto();
  void kone();
  void pomu();
  void shippai();

  ui::Controls& controls_;
  ui::FrameDrawer& stage_;
  ui::SoundSink& sound_;
  ui::PictureSource& pictures_;
  Clock& clock_;

  int timeleft_ = 0;
  Score score_ = 0;
  Score hiscore_ = 0;
  bool kneading_ = false;
  bool missfloat_ = false;
};

}  // namespace game
