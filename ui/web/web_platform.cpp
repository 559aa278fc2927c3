// The browser: the page's canvas, its key and visibility events and one
// timer. A page is called back rather than waiting: each key is handed to
// the loop at once, and after every callback the loop's pass says when the
// one timer is to fire next.
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/platform.h"
#include "ui/web/page.h"
#include "ui/web/web_canvas.h"
#include "ui/web/web_media.h"

namespace ui {
namespace {

void show_error(const std::string& message) {
  print_error(message);
  quarnel_show_error(kErrorTitle, message.c_str());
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

class WebPlatform final : public Platform, public Ticks {
 public:
  WebPlatform() {
    std::array<char, 512> why{};
    if (quarnel_page_problem(kForm1Design.client_width, kForm1Design.client_height, why.data(),
                             static_cast<int>(why.size())) != 0) {
      throw std::runtime_error(why.data());
    }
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
    emscripten_set_visibilitychange_callback(this, false, &on_visibility);
    step([] { return true; });
    emscripten_unwind_to_js_event_loop();
  }

  void report_error(const std::string& message) override { show_error(message); }

  std::uint64_t now_ms() override { return static_cast<std::uint64_t>(emscripten_get_now()); }

 private:
  // One timer, for the next tick that falls due; none while no timer runs.
  void arm(std::optional<std::uint64_t> wait) {
    if (timer_ != 0) {
      emscripten_clear_timeout(timer_);
      timer_ = 0;
    }
    if (failed_ || !wait) return;
    timer_ = emscripten_set_timeout(&on_timer, static_cast<double>(*wait), this);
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
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }

  static void on_timer(void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    p->timer_ = 0;
    p->step([] { return true; });
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    if (p->failed_) return EM_FALSE;
    quarnel_wake_audio();
    const auto key = static_cast<std::uint16_t>(e->keyCode);
    const unsigned shift = shift_state(*e);
    const std::uint64_t now = p->now_ms();
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      p->step([&] { return p->loop_->key_down(key, shift, now); });
    } else {
      p->step([&] { return p->loop_->key_up(key, shift, now); });
    }
    return game_key(e->keyCode) ? EM_TRUE : EM_FALSE;
  }

  // A hidden tab's timers are slowed down; when it shows again the missed
  // ticks are dropped rather than delivered in a burst.
  static EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    if (p->failed_ || e->hidden) return EM_FALSE;
    p->loop_->resync(p->now_ms());
    p->step([] { return true; });
    return EM_FALSE;
  }

  web::WebCanvas canvas_;
  web::WebPictures pictures_;
  web::WebSound sound_;
  Loop* loop_ = nullptr;
  long timer_ = 0;
  bool failed_ = false;
};

}  // namespace

// The page chooses its own scale from its address and its viewport.
std::unique_ptr<Platform> make_platform(const DisplayOptions&) {
  return std::make_unique<WebPlatform>();
}

std::unique_ptr<PictureSource> make_picture_source() {
  return std::make_unique<web::WebPictures>();
}

void report_startup_error(const std::string& message) { show_error(message); }

}  // namespace ui
