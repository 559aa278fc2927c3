// What Wine's programs take the screen to be: one line per monitor,
//   monitor LEFT,TOP,RIGHT,BOTTOM dpi N
// seen as the game sees it (per-monitor aware). With --hold it then stays,
// answering messages, until it is ended: a program that stays keeps Wine's
// desktop process, and with it the monitors it found once, for a whole run,
// where each start of a first program would start the desktop and look at
// the screen again.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

template <typename F>
F system_function(const wchar_t* dll, const char* name) {
  HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

BOOL CALLBACK print_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto for_monitor = system_function<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  UINT x = 0, y = 0;
  if (!for_monitor || for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) != S_OK) y = 0;
  const RECT& r = info.rcMonitor;
  std::printf("monitor %ld,%ld,%ld,%ld dpi %u\n", r.left, r.top, r.right, r.bottom, y);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  using Awareness = BOOL(WINAPI*)(HANDLE);
  if (const auto aware = system_function<Awareness>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    aware(reinterpret_cast<HANDLE>(-4) /* per monitor, version 2 */);
  ::EnumDisplayMonitors(nullptr, nullptr, print_monitor, 0);
  std::fflush(stdout);
  if (argc < 2 || std::strcmp(argv[1], "--hold") != 0) return 0;
  // A message-only window: on the desktop, but no broadcast waits on it.
  ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}
