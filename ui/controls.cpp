/*
 * Holds the fixed design of the window and its controls as constant tables, and the state that
 * changes at run time. The constructor copies the design into the state arrays, and the setters
 * touch only that copy. Label setters raise one revision and put_picture() another, so a reader
 * can compare numbers instead of contents; timers count their starts. The label, picture and timer
 * tables are indexed by enum value, so their rows must keep the enum's order.
 */
#include "ui/controls.h"

#include <stdexcept>
#include <utility>

namespace ui {

// The default control text colour of the standard colour scheme.
constexpr Pixel kWindowText = kBlack;

// The client area is 374 high and Picture1 only 369, so 5 rows at the bottom lie outside the
// stage.
const WindowDesign kForm1Design = {"Quarnel", 553, 374, 109, 95, kWhite};

// clang-format off
const std::array<LabelDesign, kLabelCount> kLabelDesign = {{
    // miss caption, floats up after a miss
    {"Label1", {192, 144, 137, 65}, "失敗", 64, kWhite, false, kWhite, Align::Left, false},
    // life bar: its width is the life left
    {"Label2", {72, 336, 400, 17}, "", 0, kWindowText, true, rgb(0, 0, 192), Align::Left, true},
    // caption of the life bar
    {"Label3", {72, 312, 89, 25}, "ＨＰ", 16, kBlack, false, kWhite, Align::Left, true},
    // time-left number
    {"Label4", {448, 8, 57, 33}, "30", 27, kWindowText, false, kWhite, Align::Centre, true},
    // caption of the score
    {"Label5", {8, 8, 81, 33}, "得点：", 27, kWindowText, false, kWhite, Align::Centre, true},
    // score number
    {"Label6", {80, 8, 161, 33}, "0", 27, kWindowText, false, kWhite, Align::Left, true},
    // caption of the time left
    {"Label7", {328, 8, 121, 33}, "残り時間：", 27, kWindowText, false, kWhite, Align::Centre, true},
    // end caption
    {"Label8", {184, 64, 201, 105}, "終了", 96, rgb(255, 0, 0), false, kWhite, Align::Left, false},
    // caption of the best score
    {"Label9", {8, 40, 129, 33}, "最高得点：", 27, kWindowText, false, kWhite, Align::Centre, true},
    // best-score number
    {"Label10", {136, 40, 161, 33}, "0", 27, kWindowText, false, kWhite, Align::Left, true},
    // restart prompt
    {"Label11", {120, 280, 313, 33}, "[Enter]＝再スタート", 27, kWindowText, false, kWhite, Align::Centre, false},
}};
// clang-format on

const std::array<PictureDesign, kPictureCount> kPictureDesign = {{
    {"Picture1", {0, 0, 553, 369}, true},
    {"Picture2", {360, 360, 33, 25}, false},
    {"Picture3", {400, 360, 33, 25}, false},
    {"Picture4", {440, 360, 33, 25}, false},
}};

const std::array<TimerDesign, kTimerCount> kTimerDesign = {{
    {"Timer1", 1, true},
    {"Timer2", 1000, true},
    {"Timer3", 1, false},
}};

const std::array<LabelId, kLabelCount> kLabelStacking = {
    LabelId::Label11, LabelId::Label10, LabelId::Label9, LabelId::Label8,
    LabelId::Label7,  LabelId::Label6,  LabelId::Label5, LabelId::Label4,
    LabelId::Label3,  LabelId::Label2,  LabelId::Label1,
};

// Must stay in step with the font_px column of kLabelDesign.
const std::array<int, 4> kFontSizes = {16, 27, 64, 96};

Controls::Controls() {
  for (int i = 0; i < kLabelCount; ++i) {
    labels_[i] = {kLabelDesign[i].text, kLabelDesign[i].shown, kLabelDesign[i].rect};
  }
  for (int i = 0; i < kTimerCount; ++i) {
    // An enabled timer begins with 1 start, as if timer_on() had run, so it differs from the
    // default of 0.
    timers_[i] = {kTimerDesign[i].enabled, kTimerDesign[i].enabled ? 1u : 0u};
  }
  // Only Picture1 gets pixels here, 553 x 369 in white; the hidden holders stay empty until
  // put_picture().
  const Rect stage = kPictureDesign[index(PictureId::Picture1)].rect;
  pictures_[index(PictureId::Picture1)] = Image32(stage.w, stage.h, kWhite);
}

// Counts as a change even when the new text equals the old.
void Controls::set_text(LabelId id, std::string text) {
  mutable_label(id).text = std::move(text);
  ++revision_;
}

void Controls::set_number(LabelId id, long long value) { set_text(id, std::to_string(value)); }

void Controls::show(LabelId id) {
  mutable_label(id).shown = true;
  ++revision_;
}

void Controls::hide(LabelId id) {
  mutable_label(id).shown = false;
  ++revision_;
}

void Controls::set_top(LabelId id, int top) {
  mutable_label(id).rect.y = top;
  ++revision_;
}

void Controls::set_width(LabelId id, int width) {
  // Zero is allowed. The throw comes before any write, so the label and the revision stay as they
  // were.
  if (width < 0) {
    throw std::invalid_argument(std::string(kLabelDesign[index(id)].name) +
                                ": a label's width cannot be negative");
  }
  mutable_label(id).rect.w = width;
  ++revision_;
}

void Controls::timer_on(TimerId id) {
  TimerState& t = timers_[index(id)];
  // Switching on a running timer changes nothing. Off and on again between two looks leaves
  // `enabled` true but raises `starts` by one.
  if (!t.enabled) {
    t.enabled = true;
    ++t.starts;
  }
}

void Controls::timer_off(TimerId id) { timers_[index(id)].enabled = false; }

// Drawing through the non-const picture() does not raise this count.
void Controls::put_picture(PictureId id, Image32 image) {
  pictures_[index(id)] = std::move(image);
  ++pictures_revision_;
}

}  // namespace ui
