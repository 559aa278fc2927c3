// A gamepad as the round logic hears it: as keys. Every face button and
// both shoulders are Space, Start is Enter; a press is a key down and a
// release a key up, so a pad plays exactly as the keyboard does (a release
// of any of them takes the paws out, as any key release does). A layer maps
// its platform's buttons to PadButton, hands each pad's buttons held to a
// PadEdges and gives the loop the keys that come out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ui {

// By place on the pad, not by the letters printed on it.
enum class PadButton : unsigned { south, east, west, north, left_shoulder, right_shoulder, start };
constexpr unsigned kPadButtonCount = 7;

constexpr unsigned pad_bit(PadButton b) { return 1u << static_cast<unsigned>(b); }

// The key code a button acts as.
std::uint16_t pad_key(PadButton b);

struct PadKey {
  std::uint16_t key;
  bool down;
  bool operator==(const PadKey& o) const { return key == o.key && down == o.down; }
};

// The keys one change of a pad's buttons makes, in the order the loop gets
// them: at most one release and one press for each button.
class PadKeys {
 public:
  void push(PadKey k) { keys_[size_++] = k; }
  const PadKey* begin() const { return keys_.data(); }
  const PadKey* end() const { return keys_.data() + size_; }
  std::size_t size() const { return size_; }
  const PadKey& operator[](std::size_t i) const { return keys_[i]; }

 private:
  std::array<PadKey, 2 * kPadButtonCount> keys_{};
  std::size_t size_ = 0;
};

// One pad's buttons held, turned into key events as they change. A polled
// pad gives every reading to change_to(); a pad whose events come one
// button at a time uses press() and release(). A pad that goes away is
// released in full, so no key is left held down.
class PadEdges {
 public:
  // Releases first, then presses: when a thumb rolls from one button to the
  // next between two readings, the button it rests on counts, as it would
  // if the readings had come quickly enough to see the order.
  PadKeys change_to(unsigned held);
  PadKeys press(PadButton b) { return change_to(held_ | pad_bit(b)); }
  PadKeys release(PadButton b) { return change_to(held_ & ~pad_bit(b)); }
  PadKeys release_all() { return change_to(0); }
  unsigned held() const { return held_; }

 private:
  unsigned held_ = 0;
};

// For a layer that must ask its pads rather than being told (XInput), or
// whose pads' events wait to be read (SDL). While a pad is connected it is
// read at every pass and the wait between passes is at most kPadPollMs:
// under the 55 ms frame tick by a margin for a wake-up that comes late, so
// a press as long as one tick always spans a reading, yet as long as that
// allows, since each wake-up costs the idle game CPU (during a round the
// ticks' own passes read it too). With no pad connected there is no
// reading and no extra wake-up; newly connected pads are looked for at most
// every kPadScanMs, at passes that happen anyway, or when the platform says
// its devices changed.
constexpr std::uint64_t kPadPollMs = 50;
constexpr std::uint64_t kPadScanMs = 2000;

class PadPolling {
 public:
  // How long the layer may wait for its next event: the loop's own wait,
  // cut to one poll interval while a pad is connected.
  static std::optional<std::uint64_t> wait(std::optional<std::uint64_t> loop_wait, bool connected);
  // Whether to look for newly connected pads now; the first time always.
  bool scan_due(std::uint64_t now_ms);
  // The platform said a device came or went: look at the next pass.
  void devices_changed() { forced_ = true; }

 private:
  std::optional<std::uint64_t> last_scan_;
  bool forced_ = false;
};

}  // namespace ui
