// What the end-to-end tests need from the X server they run in: shell
// commands with a time limit, and screenshots read from xwd's dump. Shared by
// the Linux and the Windows (under Wine) end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/image.h"

namespace x11_screen {

// Runs `command` through the shell, with 20 s at most: no X tool may hang a
// test for long. Gives its output, and its exit code through `status`.
inline std::string sh(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(("timeout 20 " + command).c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// A screenshot of the whole screen.
struct Screen {
  int width = 0, height = 0;
  std::vector<ui::Pixel> px;
  ui::Pixel at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

inline std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Empty when xwd gave nothing readable.
inline Screen screenshot(const std::string& xwd) {
  const std::string dump = sh(xwd + " -root -silent");
  Screen s;
  if (dump.size() < 100) return s;
  const auto* d = reinterpret_cast<const unsigned char*>(dump.data());
  const std::uint32_t header = be32(d), bpp = be32(d + 44), line = be32(d + 48);
  const std::uint32_t order = be32(d + 28), ncolors = be32(d + 76);
  s.width = static_cast<int>(be32(d + 16));
  s.height = static_cast<int>(be32(d + 20));
  const std::size_t start = header + ncolors * 12;
  // While a window of another visual is up, xwd packs 24-bit pixels into
  // lines still padded for 32.
  const std::uint32_t bytes = bpp / 8;
  if (s.width <= 0 || (bytes != 3 && bytes != 4) || line < std::uint32_t(s.width) * bytes ||
      dump.size() < start + std::size_t(line) * s.height) {
    return Screen{};
  }
  s.px.resize(static_cast<std::size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const unsigned char* p = d + start + std::size_t(y) * line + std::size_t(x) * bytes;
      const std::uint32_t v = order == 0 ? (p[0] | p[1] << 8 | p[2] << 16)
                                         : (bytes == 4 ? be32(p) : (p[0] << 16 | p[1] << 8 | p[2]));
      s.px[static_cast<std::size_t>(y) * s.width + x] = 0xFF000000u | (v & 0xFFFFFF);
    }
  }
  return s;
}

}  // namespace x11_screen
