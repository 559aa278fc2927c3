// The browser: the page's canvas, its keys, a finger or the mouse held on
// the game, the restart button, and one timer. A page is called back rather
// than waiting: each event is handed to the loop at once, and after every
// callback the loop's pass says when the one timer is to fire next.
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/web/page.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_media.h"
#include "ui/gamepad.h"
#include "ui/platform.h"
#include "ui/scale.h"

namespace ui {
namespace {

void show_error(const std::string& message) {
  print_error(message);
  quarnel_show_error(msg::tr(kErrorTitle).c_str(), message.c_str());
}

// The keys whose default action (Space scrolls, Enter activates) the game
// takes over.
bool game_key(unsigned long code) { return code == kKeyEnter || code == kKeySpace; }

unsigned shift_state(const EmscriptenKeyboardEvent& e) {
  unsigned s = kShiftNone;
  if (e.shiftKey) s |= kShift;
  if (e.ctrlKey) s |= kCtrl;
  if (e.altKey) s |= kAlt;
  return s;
}

// ?scale=N in the address, when it is a scale; anything else there is
// passed over with a word in the console, and the page chooses.
int requested_scale() {
  std::array<char, 32> text{};
  if (quarnel_address_scale(text.data(), static_cast<int>(text.size())) == 0) return 0;
  if (const auto n = parse_scale(text.data())) return *n;
  std::fprintf(stderr, "quarnel: ?scale=%s is not a whole number from 1 to %d; ignored\n",
               text.data(), kMaxScale);
  return 0;
}

class WebPlatform;
WebPlatform* the_platform = nullptr;

class WebPlatform final : public Platform, public Ticks {
 public:
  WebPlatform() {
    std::array<char, 512> why{};
    if (quarnel_page_problem(kForm1Design.client_width, kForm1Design.client_height, why.data(),
                             static_cast<int>(why.size())) != 0) {
      throw std::runtime_error(why.data());
    }
    quarnel_set_scale(kForm1Design.client_width, kForm1Design.client_height, requested_scale());
  }

  SoundSink& sound() override { return sound_; }
  PictureSource& pictures() override { return pictures_; }
  Canvas& canvas() override { return canvas_; }
  Ticks& clock() override { return *this; }
  void show_window() override { quarnel_show_game(); }
  void hide_window() override { quarnel_hide_game(); }

  // Never returns: main's objects must outlive it, so it hands control back
  // to the browser's event loop instead, without unwinding main's frame.
  int drive(Loop& loop) override {
    loop_ = &loop;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &on_key);
    the_platform = this;
    step([] { return true; });
    emscripten_unwind_to_js_event_loop();
  }

  void report_error(const std::string& message) override { show_error(message); }

  std::uint64_t now_ms() override { return static_cast<std::uint64_t>(emscripten_get_now()); }

  // The page's events that are not keys: a finger or the primary button
  // held on the game is Space, the restart button is Enter.
  void hold(bool down) {
    quarnel_wake_audio();
    const std::uint64_t now = now_ms();
    step([&] {
      return down ? loop_->key_down(kKeySpace, kShiftNone, now)
                  : loop_->key_up(kKeySpace, kShiftNone, now);
    });
  }
  void restart() {
    quarnel_wake_audio();
    const std::uint64_t now = now_ms();
    step([&] { return loop_->key_down(kKeyEnter, kShiftNone, now); });
    step([&] { return loop_->key_up(kKeyEnter, kShiftNone, now); });
  }
  // A pad's buttons held, as the page read them (gamepad.js); their
  // changes are keys, as on the desktop.
  void pad(int index, unsigned held) {
    if (index < 0 || index >= static_cast<int>(pads_.size())) return;
    quarnel_wake_audio();
    const std::uint64_t now = now_ms();
    for (const PadKey& k : pads_[index].change_to(held)) {
      step([&] { return loop_->pad_key(k, now); });
    }
  }
  void timer() {
    step([] { return true; });
  }
  // The page lost the keyboard (another window or tab, the page left): a
  // key let go meanwhile never comes back as a key-up, so each key still
  // held is released now, as the player's hand will have done.
  void let_go() {
    const std::uint64_t now = now_ms();
    for (unsigned key = 0; key < held_.size(); ++key) {
      if (!held_[key]) continue;
      held_[key] = false;
      step([&] { return loop_->key_up(static_cast<std::uint16_t>(key), kShiftNone, now); });
    }
  }

 private:
  // One timer, for the next tick that falls due; none while no timer runs.
  // The page keeps it from a clock that a hidden tab does not slow.
  void arm(std::optional<std::uint64_t> wait) {
    quarnel_arm(failed_ || !wait ? -1.0 : static_cast<double>(*wait));
  }

  // The end of a round's count, when the prompt comes, said in words.
  void tell() {
    const Controls& c = loop_->controls();
    const bool prompt = c.label(kRestartPrompt).shown;
    if (prompt && !prompted_) {
      const std::string said =
          msg::tr("End of the round. Score {score}, best {best}.",
                  {{"score", c.label(kScore).text}, {"best", c.label(kBest).text}});
      quarnel_say(said.c_str());
    }
    prompted_ = prompt;
  }

  // A handler failed: like the desktop, the game goes and the box stays; a
  // page cannot end itself, so the timer stops and keys are ignored.
  void fail(const std::string& message) {
    failed_ = true;
    arm(std::nullopt);
    fail_run(*this, message);
  }

  // Hands the loop what came (`handled`), then runs its pass; anything thrown
  // past the loop's own handling ends the game the same way as a handler's
  // error.
  template <typename F>
  void step(F&& handled) {
    if (failed_) return;
    try {
      Loop::Next next;
      if (!handled() || !(next = loop_->pass(*this)).ok) {
        fail(loop_->error());
        return;
      }
      arm(next.wait_ms);
      tell();
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    if (p->failed_) return EM_FALSE;
    quarnel_wake_audio();
    const auto key = static_cast<std::uint16_t>(e->keyCode);
    const unsigned shift = shift_state(*e);
    const std::uint64_t now = p->now_ms();
    if (key < p->held_.size()) p->held_[key] = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      p->step([&] { return p->loop_->key_down(key, shift, now); });
    } else {
      p->step([&] { return p->loop_->key_up(key, shift, now); });
    }
    return game_key(e->keyCode) ? EM_TRUE : EM_FALSE;
  }

  web::WebCanvas canvas_;
  web::WebPictures pictures_;
  web::WebSound sound_;
  Loop* loop_ = nullptr;
  bool failed_ = false;
  bool prompted_ = false;
  std::array<PadEdges, 16> pads_;  // by the Gamepad API's index
  std::bitset<256> held_;          // the keys down, by their key code
};

}  // namespace

}  // namespace ui

// What the page's script calls.
extern "C" {
EMSCRIPTEN_KEEPALIVE void quarnel_hold(int down) {
  if (ui::the_platform) ui::the_platform->hold(down != 0);
}
EMSCRIPTEN_KEEPALIVE void quarnel_restart() {
  if (ui::the_platform) ui::the_platform->restart();
}
EMSCRIPTEN_KEEPALIVE void quarnel_timer() {
  if (ui::the_platform) ui::the_platform->timer();
}
EMSCRIPTEN_KEEPALIVE void quarnel_pad(int index, unsigned held) {
  if (ui::the_platform) ui::the_platform->pad(index, held);
}
EMSCRIPTEN_KEEPALIVE void quarnel_let_go() {
  if (ui::the_platform) ui::the_platform->let_go();
}
}

namespace ui {

// The page chooses its own scale from its address and its viewport.
std::unique_ptr<Platform> make_platform(const DisplayOptions&) {
  return std::make_unique<WebPlatform>();
}

std::unique_ptr<PictureSource> make_picture_source() {
  return std::make_unique<web::WebPictures>();
}

void report_startup_error(const std::string& message) { show_error(message); }

}  // namespace ui
