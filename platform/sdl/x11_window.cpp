#include "platform/sdl/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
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

// A fixed window that can be moved and closed: no minimise, no maximise,
// no resizing, and so no full screen either (F11 asks for it).
void set_motif_hints(Display* display, Window xwindow) {
  MotifHints hints = {kHintsFunctions | kHintsDecorations, kFuncMove | kFuncClose,
                      kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
}

// A toolbar (falling back to normal where that is unknown), or a normal
// window alone.
void set_window_type(Display* display, Window xwindow, bool toolbar) {
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom types[] = {XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                  XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
  XChangeProperty(display, xwindow, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(toolbar ? types : types + 1), toolbar ? 2 : 1);
}

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

std::optional<X11Window> x11_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<Rect> frame_extents(const X11Window& w) {
  const Atom extents = XInternAtom(w.display, "_NET_FRAME_EXTENTS", False);
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  std::optional<Rect> frame;
  if (XGetWindowProperty(w.display, w.window, extents, 0, 4, False, XA_CARDINAL, &actual, &format,
                         &items, &left, &data) == Success &&
      data) {
    if (format == 32 && items == 4) {
      const long* v = reinterpret_cast<const long*>(data);
      frame = Rect{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                   static_cast<int>(v[3])};
    }
    XFree(data);
  }
  return frame;
}

// Whether the running window manager says it answers `atom`'s requests.
bool supported(Display* display, const char* atom) {
  const Atom wanted = XInternAtom(display, atom, False);
  const Atom property = XInternAtom(display, "_NET_SUPPORTED", False);
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_ATOM,
                         &actual, &format, &items, &left, &data) == Success &&
      data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items && format == 32; ++i) found = found || atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

}  // namespace

void settle_x11_window(SDL_Window* window) {
  const auto w = x11_of(window);
  if (!w) return;
  Display* display = w->display;
  const Window xwindow = w->window;

  set_motif_hints(display, xwindow);

  // Openbox keeps the minimise box whatever the Motif hints say, on purpose;
  // it drops minimise and full screen only for a toolbar-type window, which
  // it still decorates with a title bar, the window menu and the close box.
  if (window_manager(display) == "Openbox") set_window_type(display, xwindow, true);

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

void allow_x11_fullscreen(SDL_Window* window, bool allow) {
  const auto w = x11_of(window);
  if (!w || window_manager(w->display) != "Openbox") return;
  // Openbox lets a normal window fill the screen. It reads a new type only
  // when it weighs the Motif hints again, so those are given once more.
  set_window_type(w->display, w->window, !allow);
  set_motif_hints(w->display, w->window);
  XSync(w->display, False);
}

std::optional<Rect> x11_frame_before_map(SDL_Window* window) {
  const auto w = x11_of(window);
  if (!w) return std::nullopt;
  if (window_manager(w->display).empty()) return Rect{};
  if (!supported(w->display, "_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = w->window;
  request.xclient.message_type = XInternAtom(w->display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(w->display, DefaultRootWindow(w->display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(w->display);
  // The answer is a property set on the window. The events that come in
  // meanwhile stay queued for SDL; the wait is in slices because a property
  // change read into Xlib's queue no longer wakes poll().
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    if (const auto frame = frame_extents(*w)) return frame;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd fd = {ConnectionNumber(w->display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 20)));
  }
}

std::optional<Rect> x11_frame_after_map(SDL_Window* window) {
  const auto w = x11_of(window);
  if (!w) return std::nullopt;
  if (const auto frame = frame_extents(*w)) return frame;
  // The window manager's own window around the client area is the root's
  // child that holds it.
  Window top = w->window, root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  while (XQueryTree(w->display, top, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  if (top == w->window) return Rect{};
  XWindowAttributes client, frame;
  Window child = 0;
  int cx = 0, cy = 0, fx = 0, fy = 0;
  if (!XGetWindowAttributes(w->display, w->window, &client) ||
      !XGetWindowAttributes(w->display, top, &frame) ||
      !XTranslateCoordinates(w->display, w->window, root, 0, 0, &cx, &cy, &child) ||
      !XTranslateCoordinates(w->display, top, root, 0, 0, &fx, &fy, &child)) {
    return std::nullopt;
  }
  fx -= frame.border_width;
  fy -= frame.border_width;
  const int fw = frame.width + 2 * frame.border_width;
  const int fh = frame.height + 2 * frame.border_width;
  return Rect{cx - fx, cy - fy, fx + fw - (cx + client.width), fy + fh - (cy + client.height)};
}

void x11_place_client(SDL_Window* window, const Rect& client) {
  const auto w = x11_of(window);
  if (!w) return;
  SDL_SetWindowSize(window, client.w, client.h);
  XMoveWindow(w->display, w->window, client.x, client.y);
  XFlush(w->display);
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
