// The events the window delivers, one at a time, each run to its end.
#pragma once

#include <cstdint>

#include "ui/controls.h"

namespace ui {

// Key codes as the round logic knows them.
constexpr std::uint16_t kKeyEnter = 13;
constexpr std::uint16_t kKeySpace = 32;

enum ShiftState : unsigned { kShiftNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Load() = 0;
  virtual void KeyDown(std::uint16_t key, unsigned shift) = 0;
  virtual void KeyUp(std::uint16_t key, unsigned shift) = 0;
  virtual void Timer(TimerId timer) = 0;
};

}  // namespace ui
