// Holds a file open as a running program holds its own .exe, sharing reads
// but not deletion, for the milliseconds given, then lets go:
//   hold_file PATH MS
// Prints "held" once it has the file, so a test knows when to go on.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_file PATH MS\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", path.c_str(), ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  ::CloseHandle(file);
  return 0;
}
