// The partner's strike: one roll per frame tick from a generator reseeded
// from the time of day.
#pragma once

#include <cstdint>

namespace game {

// The time of day, handed in so tests can set it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t time_of_day_ns() = 0;
};

constexpr int kStrikeSides = 18;  // a strike on one value in 18

// Reseeds from the clock reading and draws r, 0 <= r < 1. The reading is
// mixed through a 64-bit finaliser, so readings 55 ms apart (or 1 ns apart)
// give unrelated values.
double strike_draw(std::uint64_t time_of_day_ns);

// v = floor(18 r) + 1, in 1..18; a strike on 1.
int strike_value(std::uint64_t time_of_day_ns);

}  // namespace game
