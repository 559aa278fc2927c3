// Gamepads through SDL's game controller API and the mapping database SDL
// carries: each pad's buttons as keys, pads connected and removed while
// the game runs, and the event wait that goes with them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "ui/gamepad.h"

struct _XDisplay;  // Xlib's Display, kept out of the layer's other files

namespace ui::sdl {

class SdlPads {
 public:
  // Without a controller subsystem the game plays on from the keyboard.
  explicit SdlPads(SDL_Window* window);
  ~SdlPads();
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  // A pad's event: opens or closes the pad, or hands `key` the keys it
  // makes. False when `key` did (a handler failed); true otherwise,
  // including for events that are no pad's.
  bool handle(const SDL_Event& e, const std::function<bool(const PadKey&)>& key);

  // As SDL_WaitEventTimeout (no timeout: until an event comes; 0: no wait).
  // SDL's own wait turns into a one-millisecond sleep loop while a joystick
  // is open; this one sleeps on the display's connection instead, waking
  // every PadPolling interval while a pad is connected so SDL reads the
  // pads (the kernel keeps their presses and releases until then, so none
  // is lost, only read up to one interval late), and when a device comes
  // or goes.
  int wait(SDL_Event* e, std::optional<std::uint64_t> timeout_ms);
  // The next event SDL has read already, without asking the display again:
  // what follows a wait's first event.
  static int next(SDL_Event* e);

  bool connected() const { return !pads_.empty(); }

 private:
  struct Pad {
    SDL_GameController* controller;
    PadEdges edges;
  };
  void open(int device_index);
  bool close(SDL_JoystickID id, const std::function<bool(const PadKey&)>& key);
  void sleep(std::optional<std::uint64_t> timeout_ms);
  // Adds /dev/input to the watch once it exists; whether it is watched.
  bool watch_input();
  // Where the layer reads the pads itself: reads them and looks for new
  // ones when it is time to.
  void update();

  bool started_ = false;
  _XDisplay* display_ = nullptr;  // the X server's connection, or none: SDL's own wait
  int display_fd_ = -1;
  int devices_fd_ = -1;  // /dev and /dev/input watched for pads plugged in, or -1
  bool watching_input_ = false;
  std::uint64_t settle_until_ = 0;
  bool own_updates_ = false;  // SDL's own reading at every pump is off
  PadPolling polling_;
  std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace ui::sdl
