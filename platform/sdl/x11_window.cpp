#include "platform/sdl/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace ui::sdl {
namespace {

// The Motif hints every X11 window manager reads for title-bar buttons.
struct MotifHints {
  unsigned long flags;
  unsigned long functions;
  unsigned long decorations;
  long input_mode;
  unsigned long status;
};
constexpr unsigned long kHintsFunctions = 1ul << 0;
constexpr unsigned long kHintsDecorations = 1ul << 1;
constexpr unsigned long kFuncMove = 1ul << 2;
constexpr unsigned long kFuncClose = 1ul << 5;
constexpr unsigned long kDecorBorder = 1ul << 1;
constexpr unsigned long kDecorTitle = 1ul << 3;
constexpr unsigned long kDecorMenu = 1ul << 4;

// The running window manager's name, from its check window.
std::string window_manager(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  auto get = [&](Window w, Atom property, Atom type, long length) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, w, property, 0, length, False, type, &actual, &format, &items,
                           &left, &data) == Success &&
        data) {
      if (format == 32 && items == 1) {
        value.assign(reinterpret_cast<char*>(data), sizeof(long));
      } else if (format == 8) {
        value.assign(reinterpret_cast<char*>(data), items);
      }
      XFree(data);
    }
    return value;
  };
  const std::string id = get(DefaultRootWindow(display), check, XA_WINDOW, 1);
  if (id.size() != sizeof(long)) return "";
  long window = 0;
  id.copy(reinterpret_cast<char*>(&window), sizeof window);
  // A window manager that has gone leaves its check window's id behind:
  // reading a window that no longer exists must not end the game.
  XSync(display, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::string wm = get(static_cast<Window>(window), name, utf8, 64);
  XSync(display, False);
  XSetErrorHandler(previous);
  return wm;
}

}  // namespace

void settle_x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;

  // A fixed window that can be moved and closed: no minimise, no maximise,
  // no resizing, and so no full screen either.
  MotifHints hints = {kHintsFunctions | kHintsDecorations, kFuncMove | kFuncClose,
                      kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);

  // Openbox keeps the minimise box whatever the Motif hints say, on purpose;
  // it drops minimise and full screen only for a toolbar-type window, which
  // it still decorates with a title bar, the window menu and the close box.
  if (window_manager(display) == "Openbox") {
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom types[] = {XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                    XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
    XChangeProperty(display, xwindow, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(types), 2);
  }

  // Static gravity: the window manager puts its frame around the client area
  // where it stands, so the client area's corner is the position asked for.
  XSizeHints* size = XAllocSizeHints();
  if (size) {
    long supplied = 0;
    XGetWMNormalHints(display, xwindow, size, &supplied);
    size->flags |= PWinGravity;
    size->win_gravity = StaticGravity;
    XSetWMNormalHints(display, xwindow, size);
    XFree(size);
  }
  XFlush(display);
}

std::optional<double> x11_resource_dpi() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return std::nullopt;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<double> dpi;
  // The resource database as xrdb loaded it: "name:\tvalue" lines.
  if (const char* resources = XResourceManagerString(display)) {
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Xft.dpi:", 0) != 0) continue;
      const std::string value = line.substr(8);
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && v > 0) dpi = v;
    }
  }
  XCloseDisplay(display);
  return dpi;
}

}  // namespace ui::sdl
