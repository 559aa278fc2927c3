// The window Form1 and its 18 controls: the design table and their run-time
// state, as plain data. The platform layer draws from this; the round logic
// reads and sets it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/image.h"

namespace ui {

enum class LabelId {
  Label1,
  Label2,
  Label3,
  Label4,
  Label5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Label11
};
// The labels by what they show, as the round logic names them; the design
// table keeps Label1 to Label11.
constexpr LabelId kMissCaption = LabelId::Label1;
constexpr LabelId kLifeBar = LabelId::Label2;
constexpr LabelId kClock = LabelId::Label4;
constexpr LabelId kScore = LabelId::Label6;
constexpr LabelId kEndCaption = LabelId::Label8;
constexpr LabelId kBest = LabelId::Label10;
constexpr LabelId kRestartPrompt = LabelId::Label11;

enum class TimerId { Timer1, Timer2, Timer3 };
// The timers by what they drive, as the round logic names them.
constexpr TimerId kFrameTick = TimerId::Timer1;
constexpr TimerId kRoundClock = TimerId::Timer2;
constexpr TimerId kClosingCount = TimerId::Timer3;
enum class PictureId { Picture1, Picture2, Picture3, Picture4 };

constexpr int kLabelCount = 11;
constexpr int kTimerCount = 3;
constexpr int kPictureCount = 4;

constexpr int index(LabelId id) { return static_cast<int>(id); }
constexpr int index(TimerId id) { return static_cast<int>(id); }
constexpr int index(PictureId id) { return static_cast<int>(id); }

enum class Align { Left, Centre };

struct WindowDesign {
  const char* title;
  int client_width;
  int client_height;
  int screen_x;  // client area's top-left corner on the screen
  int screen_y;
  Pixel background;
};

struct LabelDesign {
  const char* name;
  Rect rect;         // stage pixels
  const char* text;  // UTF-8; empty for the bar
  int font_px;       // em height; 0 for the bar
  Pixel colour;      // text colour
  bool opaque;       // fills its rectangle with `background`
  Pixel background;
  Align align;
  bool shown;
};

struct PictureDesign {
  const char* name;
  Rect rect;  // client-area pixels; hidden holders take their picture's size
  bool shown;
};

struct TimerDesign {
  const char* name;
  int interval_ms;
  bool enabled;
};

// The design settings of the window Form1 (its round logic is game::Form1).
extern const WindowDesign kForm1Design;
extern const std::array<LabelDesign, kLabelCount> kLabelDesign;        // by LabelId
extern const std::array<PictureDesign, kPictureCount> kPictureDesign;  // by PictureId
extern const std::array<TimerDesign, kTimerCount> kTimerDesign;        // by TimerId
// Labels as the stage holds them, front to back: Label11 lies over all others.
extern const std::array<LabelId, kLabelCount> kLabelStacking;
extern const std::array<int, 4> kFontSizes;  // every em height the labels use

struct LabelState {
  std::string text;
  bool shown = false;
  Rect rect;
};

struct TimerState {
  bool enabled = false;
  // Counts off-to-on switches, so the event loop can tell a fresh start from
  // a timer that simply stayed on.
  unsigned starts = 0;
};

// The controls as they are at run time, created with their design settings.
class Controls {
 public:
  Controls();

  void set_text(LabelId id, std::string text);
  void set_number(LabelId id, long long value);
  void show(LabelId id);
  void hide(LabelId id);
  int top(LabelId id) const { return label(id).rect.y; }
  void set_top(LabelId id, int top);
  int width(LabelId id) const { return label(id).rect.w; }
  // Left edge stays put. A negative width is not a valid label width.
  void set_width(LabelId id, int width);
  const LabelState& label(LabelId id) const { return labels_[index(id)]; }

  void timer_on(TimerId id);
  void timer_off(TimerId id);
  const TimerState& timer(TimerId id) const { return timers_[index(id)]; }

  Image32& picture(PictureId id) { return pictures_[index(id)]; }
  const Image32& picture(PictureId id) const { return pictures_[index(id)]; }
  // A hidden holder takes the size of the picture put into it.
  void put_picture(PictureId id, Image32 image);

  // Grows with every change of a label; the painter compares it.
  std::uint64_t revision() const { return revision_; }
  // Grows with every picture put in; the stage compares it.
  std::uint64_t pictures_revision() const { return pictures_revision_; }

 private:
  LabelState& mutable_label(LabelId id) { return labels_[index(id)]; }

  std::array<LabelState, kLabelCount> labels_;
  std::array<TimerState, kTimerCount> timers_;
  std::array<Image32, kPictureCount> pictures_;
  std::uint64_t revision_ = 0;
  std::uint64_t pictures_revision_ = 0;
};

}  // namespace ui
