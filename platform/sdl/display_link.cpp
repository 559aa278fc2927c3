#include "platform/sdl/display_link.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>

#include <cstdlib>
#include <cstring>

#include "text/messages.h"
#include "text/quote.h"
#include "ui/platform.h"

namespace ui::sdl {
namespace {

bool window_info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info);
}

// Made before it is needed: Xlib's handler runs with the connection gone,
// in the middle of whatever the game was doing.
std::string& lost_x11_message() {
  static std::string message;
  return message;
}

}  // namespace

std::string display_lost_message() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool wayland = driver && std::strcmp(driver, "wayland") == 0;
  const char* display = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  // libwayland's own default when the variable is unset.
  const std::string name = display && *display ? display : wayland ? "wayland-0" : "";
  return msg::tr("lost the connection to the display {display} (video driver {driver})",
                 {{"display", msg::quote(name)}, {"driver", driver ? driver : "?"}});
}

void watch_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!window_info(window, info) || info.subsystem != SDL_SYSWM_X11) return;
  lost_x11_message() = display_lost_message();
  XSetIOErrorHandler([](Display*) -> int {
    print_error(lost_x11_message());
    // Xlib would exit after this handler anyway; nothing more of the game
    // can run without its display, and no file is half written here.
    std::_Exit(1);
  });
}

bool display_lost(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!window_info(window, info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  return wl_display_get_error(info.info.wl.display) != 0;
}

}  // namespace ui::sdl
