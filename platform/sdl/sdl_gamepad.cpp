#include "platform/sdl/sdl_gamepad.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace ui::sdl {
namespace {

std::optional<PadButton> pad_button(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    default: return std::nullopt;
  }
}

Display* x11_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  return info.info.x11.display;
}

bool send(const PadKeys& keys, const std::function<bool(const PadKey&)>& key) {
  for (const PadKey& k : keys) {
    if (!key(k)) return false;
  }
  return true;
}

constexpr std::uint32_t kDeviceChanges = IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

SdlPads::SdlPads(SDL_Window* window) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  started_ = true;
  // For scripts/measure-pad.sh only: a pad of SDL's own, connected and
  // idle, where the machine has none. Never set in play.
  const char* measuring = std::getenv("QUARNEL_MEASURE_VIRTUAL_PAD");
  if (measuring && std::strcmp(measuring, "1") == 0) {
    SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                              SDL_CONTROLLER_BUTTON_MAX, 0);
  }
  // No sticks, triggers, touch pads or motion: a stick at rest still
  // jitters, and each reading would be one more event to wake for. (The
  // joystick's button events stay: the pad's buttons are made from them.)
  for (Uint32 type :
       {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBATTERYUPDATED,
        SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION,
        SDL_CONTROLLERTOUCHPADUP, SDL_CONTROLLERSENSORUPDATE}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  display_ = x11_display(window);
  if (!display_) return;
  display_fd_ = ConnectionNumber(display_);
  // A pad plugged in while the game sleeps with no timer running must wake
  // it, so SDL's own device watch gets to see it: /dev/input, and /dev,
  // where the pads SDL reads through hidraw appear, and /dev/input itself on
  // a machine that had no input device yet.
  devices_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (devices_fd_ >= 0 && inotify_add_watch(devices_fd_, "/dev", kDeviceChanges) < 0 &&
      !watch_input()) {
    ::close(devices_fd_);
    devices_fd_ = -1;
  }
  watch_input();
  // With that watch SDL need not look for pads at every look at the display
  // (at every key repeat and tick, each time a round of the device lists):
  // the pads are read while one is connected, looked for while devices
  // settle and every kPadScanMs otherwise.
  if (devices_fd_ >= 0) {
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    own_updates_ = true;
  }
}

SdlPads::~SdlPads() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  if (devices_fd_ >= 0) ::close(devices_fd_);
  if (own_updates_) SDL_ResetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPads::open(int device_index) {
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (!c) return;  // gone again, or not a pad after all
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  // Told twice of the same pad: keep the first handle.
  if (!pads_.emplace(id, Pad{c, {}}).second) SDL_GameControllerClose(c);
}

bool SdlPads::close(SDL_JoystickID id, const std::function<bool(const PadKey&)>& key) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return true;
  const PadKeys released = it->second.edges.release_all();
  SDL_GameControllerClose(it->second.controller);
  pads_.erase(it);
  return send(released, key);
}

bool SdlPads::handle(const SDL_Event& e, const std::function<bool(const PadKey&)>& key) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: open(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: return close(e.cdevice.which, key);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto it = pads_.find(e.cbutton.which);
      const auto button = pad_button(e.cbutton.button);
      if (it == pads_.end() || !button) return true;
      PadEdges& edges = it->second.edges;
      return send(
          e.type == SDL_CONTROLLERBUTTONDOWN ? edges.press(*button) : edges.release(*button), key);
    }
    default: return true;
  }
}

void SdlPads::sleep(std::optional<std::uint64_t> timeout_ms) {
  std::array<pollfd, 2> fds = {pollfd{display_fd_, POLLIN, 0}, pollfd{devices_fd_, POLLIN, 0}};
  const nfds_t count = devices_fd_ >= 0 ? 2 : 1;
  const int ms =
      timeout_ms ? static_cast<int>(std::min<std::uint64_t>(*timeout_ms, 0x7FFFFFFF)) : -1;
  if (poll(fds.data(), count, ms) <= 0 || count < 2 || !(fds[1].revents & POLLIN)) return;
  // The device node comes before it may be opened; SDL's watch sees the
  // pad a moment later, so the waits stay short for a while.
  std::array<char, 4096> drained;
  while (read(devices_fd_, drained.data(), drained.size()) > 0) {
  }
  watch_input();
  settle_until_ = SDL_GetTicks64() + kPadScanMs;
  polling_.devices_changed();
}

bool SdlPads::watch_input() {
  if (!watching_input_ && devices_fd_ >= 0)
    watching_input_ = inotify_add_watch(devices_fd_, "/dev/input", kDeviceChanges) >= 0;
  return watching_input_;
}

void SdlPads::update() {
  if (!own_updates_) return;
  const std::uint64_t now = SDL_GetTicks64();
  if (connected() || now < settle_until_ || polling_.scan_due(now)) SDL_JoystickUpdate();
}

int SdlPads::wait(SDL_Event* e, std::optional<std::uint64_t> timeout_ms) {
  if (timeout_ms && *timeout_ms == 0) {
    update();
    return SDL_PollEvent(e);
  }
  if (display_fd_ < 0) {
    if (!connected()) {
      return timeout_ms ? SDL_WaitEventTimeout(e, static_cast<int>(*timeout_ms)) : SDL_WaitEvent(e);
    }
    // No connection to sleep on: sleep in poll intervals.
    if (SDL_PollEvent(e)) return 1;
    SDL_Delay(static_cast<Uint32>(*PadPolling::wait(timeout_ms, true)));
    return SDL_PollEvent(e);
  }
  // What SDL holds already, and what Xlib read while the last frame waited
  // for the display, comes without a sleep; else the requests go out and
  // the sleep lasts until the display sends more. One look at the display
  // after it, not one before and after: each look costs a round of system
  // calls, at every key repeat and every tick.
  if (next(e)) return 1;
  if (XEventsQueued(display_, QueuedAlready) == 0) {
    XFlush(display_);
    const bool settling = SDL_GetTicks64() < settle_until_;
    sleep(PadPolling::wait(timeout_ms, connected() || settling));
  }
  update();
  SDL_PumpEvents();
  return next(e);
}

int SdlPads::next(SDL_Event* e) {
  return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ? 1 : 0;
}

}  // namespace ui::sdl
