// The desktop on Win32: the window, its message queue, the timers' waits and
// error reports. The painter draws through GdiCanvas; the loop's policy is
// ui::Loop's.

// <windows.h> first: the others build on it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "os/os.h"
#include "platform/win32/gdi_canvas.h"
#include "platform/win32/resource.h"
#include "platform/win32/wic_pictures.h"
#include "platform/win32/win32_sound.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/xinput_pad.h"
#include "ui/pictures.h"
#include "ui/platform.h"
#include "ui/scale.h"

namespace ui {
namespace {

using win32::widen;

constexpr wchar_t kClassName[] = L"QuarnelForm1";
// A fixed single border: caption, window menu and close box, no minimise
// or maximise box, no sizing frame.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = 0;
// Wakes the loop while a window-move or window-menu loop holds the thread.
constexpr UINT_PTR kModalTimer = 1;

// In full screen the pointer goes once it has rested this long.
constexpr UINT_PTR kPointerTimer = 2;
constexpr UINT kPointerRestMs = 1500;

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Explorer starts a program inside a zip from a temporary copy of it alone
// (under %TEMP%, in a folder named after the zip), without the files beside
// it.
bool run_from_a_zip() {
  const std::wstring dir = lower(widen(os::program_dir()));
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring temp_dir = lower(std::wstring(temp, n < MAX_PATH + 1 ? n : 0));
  return dir.find(L".zip") != std::wstring::npos ||
         (!temp_dir.empty() && dir.compare(0, temp_dir.size(), temp_dir) == 0);
}

bool missing(const std::string& path) {
  if (::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD code = ::GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The pictures are opened in the working directory, as designed. Started
// from inside a zip or from another folder, the player learns what to do
// before anything is made in the wrong place; a picture missing from the
// game's own folder is told by its load.
void check_game_folder() {
  const std::string here = os::full_path("."), home = os::program_dir();
  for (const PictureFile& picture : kPictureFiles) {
    if (!missing(picture.file)) continue;
    const std::string path = os::full_path(picture.file);
    if (run_from_a_zip()) {
      throw std::runtime_error(
          msg::tr("{path}: not found. quarnel.exe seems to run from inside a zip file, without "
                  "the files beside it ({folder}). Extract the zip first (right-click it, "
                  "Extract All), then start quarnel.exe in the extracted folder.",
                  {{"path", path}, {"folder", home}}));
    }
    if (lower(widen(here)) != lower(widen(home))) {
      throw std::runtime_error(
          msg::tr("{path}: not found. The game looks for its files in the folder it is started in, "
                  "{folder}, not in its own folder, {home}. Start quarnel.exe in its own folder: "
                  "double-click it there, or use its Start-menu entry.",
                  {{"path", path}, {"folder", here}, {"home", home}}));
    }
    return;
  }
}

void show_error(const std::string& message) {
  print_error(message);
  ::MessageBoxW(nullptr, widen(message).c_str(), widen(msg::tr(kErrorTitle)).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Milliseconds from the performance counter: monotonic and fine-grained,
// unlike GetTickCount's 10-16 ms steps.
std::uint64_t clock_ms() {
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::uint64_t>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  ::QueryPerformanceCounter(&c);
  const auto count = static_cast<std::uint64_t>(c.QuadPart);
  return count / frequency * 1000 + count % frequency * 1000 / frequency;
}

// A function of a system DLL that older Windows lack, or null.
template <typename F>
F system_function(const wchar_t* dll, const char* name) {
  HMODULE module = ::GetModuleHandleW(dll);
  if (!module) module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  // Through void (*)(): the one cast between function types GCC accepts.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// The monitor's DPI: per monitor from Windows 8.1 on, else the system's.
UINT monitor_dpi(HMONITOR monitor) {
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto for_monitor = system_function<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (for_monitor && for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y) return y;
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

Rect work_area(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  }
  const RECT& r = info.rcWork;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The frame's thickness on each side at `dpi` (x left, y top, w right, h
// bottom), as place_window takes it.
Rect frame_at(UINT dpi) {
  using ForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto for_dpi = system_function<ForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT r = {0, 0, 0, 0};
  if (!for_dpi || !for_dpi(&r, kStyle, FALSE, kExStyle, dpi)) {
    ::AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  }
  return {-r.left, -r.top, r.right, r.bottom};
}

int scale_for(UINT dpi) { return round_scale(static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI); }

unsigned shift_state() {
  unsigned s = kShiftNone;
  if (::GetKeyState(VK_SHIFT) & 0x8000) s |= kShift;
  if (::GetKeyState(VK_CONTROL) & 0x8000) s |= kCtrl;
  if (::GetKeyState(VK_MENU) & 0x8000) s |= kAlt;
  return s;
}

class Win32Platform final : public Platform, public EventSource {
 public:
  explicit Win32Platform(const DisplayOptions& options) : chosen_scale_(options.scale) {
    check_game_folder();
    instance_ = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance_;
    wc.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(QUARNEL_ICON));
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc)) {
      throw std::runtime_error(
          msg::tr("cannot register the window class: {reason}",
                  {{"reason", win32::hresult_text(static_cast<long>(::GetLastError()))}}));
    }
    // The design gives the client area at 1x; at the monitor's density it is
    // enlarged and placed by place_window, and the frame goes around it.
    HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const UINT dpi = monitor_dpi(primary);
    const Rect frame = frame_at(dpi);
    const WindowPlace place =
        place_window(chosen_scale_.value_or(scale_for(dpi)), work_area(primary), frame);
    window_ = ::CreateWindowExW(
        kExStyle, kClassName, widen(kForm1Design.title).c_str(), kStyle, place.client.x - frame.x,
        place.client.y - frame.y, place.client.w + frame.x + frame.w,
        place.client.h + frame.y + frame.h, nullptr, nullptr, instance_, this);
    if (!window_) {
      throw std::runtime_error(
          msg::tr("cannot create the window: {reason}",
                  {{"reason", win32::hresult_text(static_cast<long>(::GetLastError()))}}));
    }
    canvas_ = std::make_unique<win32::GdiCanvas>(window_, kForm1Design.client_width,
                                                 kForm1Design.client_height);
    canvas_->set_scale(place.scale);
    // Waits end on the millisecond rather than on the next 15.6 ms tick of
    // the system clock, so each frame tick comes when it is due.
    fine_timer_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  }

  ~Win32Platform() override {
    if (fine_timer_) ::timeEndPeriod(1);
    canvas_.reset();
    if (window_) ::DestroyWindow(window_);
    ::UnregisterClassW(kClassName, instance_);
  }

  SoundSink& sound() override { return sound_; }
  PictureSource& pictures() override { return pictures_; }
  Canvas& canvas() override { return *canvas_; }

  Ticks& clock() override { return *this; }

  void show_window() override {
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
  }
  void hide_window() override { ::ShowWindow(window_, SW_HIDE); }
  int drive(Loop& loop) override { return loop.run(*this); }

  void report_error(const std::string& message) override { show_error(message); }
  // Nothing else on Windows makes the first one: not the zip (an update
  // extracted over the old folder keeps the score), not the installer.
  bool makes_hiscore_file() const override { return true; }

  std::uint64_t now_ms() override { return clock_ms(); }

  Flow pump(Loop& loop, std::optional<std::uint64_t> timeout_ms) override {
    // Before the wait: the system may call the window from inside it (Wine
    // does, for a change of focus), and what it says must reach the loop.
    loop_ = &loop;
    flow_ = closed_ ? Flow::closed : Flow::go_on;
    timeout_ms = pads_.wait(timeout_ms);
    if (!timeout_ms || *timeout_ms > 0) {
      const DWORD wait = timeout_ms
                             ? static_cast<DWORD>(std::min<std::uint64_t>(*timeout_ms, 0x7FFFFFFF))
                             : INFINITE;
      ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    if (closed_ && flow_ == Flow::go_on) flow_ = Flow::closed;
    MSG msg;
    while (flow_ == Flow::go_on && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        flow_ = Flow::closed;
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (closed_ && flow_ == Flow::go_on) flow_ = Flow::closed;
    }
    // The pads after the messages, with a pad's keys as the keyboard's.
    if (flow_ == Flow::go_on &&
        !pads_.poll(now_ms(), [&](const PadKey& k) { return loop.pad_key(k, now_ms()); })) {
      flow_ = Flow::failed;
    }
    loop_ = nullptr;
    return flow_;
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Platform*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->handle(hwnd, msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP: {
        const auto key = static_cast<std::uint16_t>(wp & 0xFFFF);
        const bool system = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
        // Alt and its keys are the system's (the window menu, Alt+F4), but
        // for Alt+Enter.
        if (system && key != VK_RETURN) break;
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        // Every auto-repeat is one more WM_KEYDOWN, and one more key_down.
        key_event(key, down);
        // F11 and Alt+Enter switch full screen at the press, not at its
        // repeats, and reach the round as any key does.
        const bool repeat = (lp & (1L << 30)) != 0;
        if (down && !repeat && (key == VK_F11 || system)) toggle_full_screen();
        return 0;
      }
      case WM_KILLFOCUS: let_go(); break;
      case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
          let_go();
        } else {
          pads_.come_back();
        }
        break;
      case WM_SETFOCUS: pads_.come_back(); break;
      case WM_SETCURSOR:
        if (full_screen_ && pointer_hidden_ && LOWORD(lp) == HTCLIENT) {
          ::SetCursor(nullptr);
          return TRUE;
        }
        break;
      case WM_MOUSEMOVE:
        pointer_moved({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
        break;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        if (dc && canvas_) canvas_->paint(dc, ps.rcPaint);
        ::EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_DPICHANGED:
        if (!full_screen_) rescale(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
      case WM_DEVICECHANGE: pads_.devices_changed(); break;
      case WM_ERASEBKGND: return 1;             // the back buffer covers the whole client area
      case WM_CLOSE: closed_ = true; return 0;  // the window goes when the loop has ended
      case WM_ENTERSIZEMOVE:
      case WM_ENTERMENULOOP:
        // Moving the window or opening its menu runs a loop of the system's
        // own; a timer message keeps the game's ticks coming meanwhile.
        in_modal_ = true;
        arm_modal_timer(0);
        break;
      case WM_EXITSIZEMOVE:
      case WM_EXITMENULOOP:
        in_modal_ = false;
        ::KillTimer(hwnd, kModalTimer);
        break;
      case WM_TIMER:
        if (wp == kPointerTimer) {
          ::KillTimer(hwnd, kPointerTimer);
          hide_pointer();
          return 0;
        }
        if (wp != kModalTimer) break;
        if (loop_ && flow_ == Flow::go_on) {
          const Loop::Next next = loop_->pass(*this);
          if (!next.ok) flow_ = Flow::failed;
          arm_modal_timer(next.wait_ms);
        }
        return 0;
      default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  void key_event(std::uint16_t key, bool down) {
    if (down) {
      held_.insert(key);
    } else {
      held_.erase(key);
    }
    if (!loop_ || flow_ != Flow::go_on) return;
    const bool ok = down ? loop_->key_down(key, shift_state(), now_ms())
                         : loop_->key_up(key, shift_state(), now_ms());
    if (!ok) flow_ = Flow::failed;
  }

  // The window lost the keyboard: a key released in another window never
  // comes here, so each key and pad button still held is let go now, each
  // as its own key-up, as the player's own release would be.
  void let_go() {
    const std::set<std::uint16_t> keys = std::move(held_);
    held_.clear();
    for (std::uint16_t key : keys) key_event(key, false);
    const bool ok = pads_.go_away([&](const PadKey& k) {
      return !loop_ || flow_ != Flow::go_on || loop_->pad_key(k, now_ms());
    });
    if (!ok) flow_ = Flow::failed;
  }

  // Full screen: the monitor's whole area, the game at the largest whole
  // scale that fits, centred on black; the next toggle puts the window
  // back where it was, at the scale it had.
  void toggle_full_screen() {
    const int width = kForm1Design.client_width, height = kForm1Design.client_height;
    if (!full_screen_) {
      placement_.length = sizeof placement_;
      if (!::GetWindowPlacement(window_, &placement_)) return;
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (!::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info)) return;
      const RECT& m = info.rcMonitor;
      const int w = m.right - m.left, h = m.bottom - m.top;
      const int k = std::max(1, std::min(w / width, h / height));
      window_scale_ = canvas_->scale();
      canvas_->set_scale(k);
      canvas_->set_origin((w - k * width) / 2, (h - k * height) / 2);
      full_screen_ = true;
      ::SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
      ::SetWindowPos(window_, HWND_TOP, m.left, m.top, w, h, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
      // Hidden until it moves: where it rests now is no move.
      ::GetCursorPos(&pointer_at_);
      ::ScreenToClient(window_, &pointer_at_);
      hide_pointer();
    } else {
      full_screen_ = false;
      ::KillTimer(window_, kPointerTimer);
      pointer_hidden_ = false;
      canvas_->set_origin(0, 0);
      canvas_->set_scale(window_scale_);
      ::SetWindowLongPtrW(window_, GWL_STYLE, kStyle | WS_VISIBLE);
      ::SetWindowPlacement(window_, &placement_);
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
      ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    }
    ::InvalidateRect(window_, nullptr, FALSE);
  }

  void hide_pointer() {
    pointer_hidden_ = true;
    POINT at;
    if (::GetCursorPos(&at) && ::WindowFromPoint(at) == window_) ::SetCursor(nullptr);
  }

  // Windows repeats a move where nothing moved (a window changed under the
  // pointer): only a real move shows it again, until it rests.
  void pointer_moved(POINT at) {
    if (!full_screen_ || (at.x == pointer_at_.x && at.y == pointer_at_.y)) return;
    pointer_at_ = at;
    pointer_hidden_ = false;
    ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    ::SetTimer(window_, kPointerTimer, kPointerRestMs, nullptr);
  }

  // The window moved to a monitor of another density (or the density
  // changed): the scale is chosen again, unless the player chose it, and the
  // window goes where the system suggests, moved in to fit the work area.
  void rescale(UINT dpi, const RECT& suggested) {
    HMONITOR monitor = ::MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST);
    const Rect work = work_area(monitor);
    const int wanted = chosen_scale_.value_or(scale_for(dpi));
    place_at(wanted, work, frame_at(dpi), suggested.left, suggested.top);
    // The frame the window really has, when the system draws it at
    // another density than the one handed in.
    const Rect expected = frame_at(dpi), frame = current_frame();
    if (frame.x != expected.x || frame.y != expected.y || frame.w != expected.w ||
        frame.h != expected.h) {
      place_at(wanted, work, frame, suggested.left, suggested.top);
    }
    ::InvalidateRect(window_, nullptr, FALSE);
  }

  void place_at(int wanted, const Rect& work, const Rect& frame, int left, int top) {
    const WindowPlace place = place_window(wanted, work, frame);
    const int w = place.client.w + frame.x + frame.w, h = place.client.h + frame.y + frame.h;
    const int x = std::max(std::min(left, work.right() - w), work.x);
    const int y = std::max(std::min(top, work.bottom() - h), work.y);
    if (canvas_) canvas_->set_scale(place.scale);
    ::SetWindowPos(window_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  Rect current_frame() const {
    RECT outer, inner;
    ::GetWindowRect(window_, &outer);
    ::GetClientRect(window_, &inner);
    POINT origin = {0, 0};
    ::ClientToScreen(window_, &origin);
    return {origin.x - outer.left, origin.y - outer.top, outer.right - origin.x - inner.right,
            outer.bottom - origin.y - inner.bottom};
  }

  // While the system's loop holds the thread, the loop's pass runs from a
  // timer message armed for the next due tick.
  void arm_modal_timer(std::optional<std::uint64_t> wait) {
    if (!in_modal_ || !loop_ || flow_ != Flow::go_on || !wait) {
      ::KillTimer(window_, kModalTimer);
      return;
    }
    ::SetTimer(window_, kModalTimer,
               static_cast<UINT>(std::clamp<std::uint64_t>(*wait, 1, 0x7FFFFFFF)), nullptr);
  }

  win32::WicPictures pictures_;  // first: it sets up COM for the thread
  win32::WinSound sound_;
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<win32::GdiCanvas> canvas_;
  bool fine_timer_ = false;
  std::optional<int> chosen_scale_;  // --scale N

  Loop* loop_ = nullptr;  // the loop being pumped, for the window procedure
  Flow flow_ = Flow::go_on;
  bool closed_ = false;
  bool in_modal_ = false;
  std::set<std::uint16_t> held_;  // keys down in this window

  bool full_screen_ = false;
  WINDOWPLACEMENT placement_{};  // the window's, to go back to
  int window_scale_ = 1;
  bool pointer_hidden_ = false;
  POINT pointer_at_{};
  win32::XInputPads pads_;
};

}  // namespace

std::unique_ptr<Platform> make_platform(const DisplayOptions& options) {
  // Held until the process ends, by every copy: the installer and the
  // uninstaller wait while one runs (packaging/windows/installer.nsi).
  ::CreateMutexW(nullptr, FALSE, L"Quarnel.Running");
  return std::make_unique<Win32Platform>(options);
}

std::unique_ptr<PictureSource> make_picture_source() {
  return std::make_unique<win32::WicPictures>();
}

void report_startup_error(const std::string& message) { show_error(message); }

}  // namespace ui
