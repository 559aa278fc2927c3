#include "game/strike.h"

namespace game {
namespace {

// SplitMix64's output function: a bijective mix with full avalanche.
std::uint64_t mix64(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

double strike_draw(std::uint64_t time_of_day_ns) {
  // The top 53 bits make a double in [0, 1) exactly.
  return static_cast<double>(mix64(time_of_day_ns) >> 11) * 0x1.0p-53;
}

int strike_value(std::uint64_t time_of_day_ns) {
  return static_cast<int>(kStrikeSides * strike_draw(time_of_day_ns)) + 1;
}

}  // namespace game
