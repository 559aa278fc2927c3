// Drawing a frame against a loop that moves the same bytes: a memset of the
// stage, a memcpy of the background rows, and a plain OR then AND pass over
// each piece's rows. Hot: frame after frame, the pictures stay in the caches.
// Cold: the caches are flushed between frames, as in the game, where ticks
// come 55 ms apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tests/random_image.h"
#include "ui/stage.h"

namespace {

struct Pictures {
  ui::Image32 stage = ui::Image32(553, 369);
  ui::Image32 back = random_image(560, 380, 1);
  ui::Image32 mask = random_image(480, 470, 2);
  ui::Image32 colour = random_image(480, 470, 3);
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

// Walks a buffer larger than the last-level cache, outside the timing.
void evict(benchmark::State& state) {
  static std::vector<unsigned char> junk(64u << 20);
  state.PauseTiming();
  for (std::size_t i = 0; i < junk.size(); i += 64)
    junk[i] = static_cast<unsigned char>(junk[i] + 1);
  benchmark::DoNotOptimize(junk.data());
  state.ResumeTiming();
}

void BM_Frame(benchmark::State& state, ui::Frame f, bool cold) {
  Pictures& p = pictures();
  for (auto _ : state) {
    if (cold) evict(state);
    ui::compose_frame(p.stage, p.back, p.mask, p.colour, f);
    benchmark::DoNotOptimize(p.stage.pixels.data());
    benchmark::ClobberMemory();
  }
}

// By-value counts, so the loops compile to plain vector code.
void or_pass(ui::Pixel* __restrict d, const ui::Pixel* __restrict s, int n) {
  for (int x = 0; x < n; ++x) d[x] |= s[x];
}
void and_pass(ui::Pixel* __restrict d, const ui::Pixel* __restrict s, int n) {
  for (int x = 0; x < n; ++x) d[x] &= s[x];
}

// The same bytes, moved by the simplest loops that can do it.
void BM_SameBytes(benchmark::State& state, ui::Frame f, bool cold) {
  Pictures& p = pictures();
  const ui::FrameDesign& fd = ui::frame(f);
  const int w = std::min(p.stage.width, p.back.width);
  const int h = std::min(p.stage.height, p.back.height);
  for (auto _ : state) {
    if (cold) evict(state);
    std::memset(p.stage.pixels.data(), 0xFF, p.stage.pixels.size() * sizeof(ui::Pixel));
    for (int y = 0; y < h; ++y) std::memcpy(p.stage.row(y), p.back.row(y), w * sizeof(ui::Pixel));
    for (int i = 0; i < fd.count; ++i) {
      const auto& pl = fd.pieces[i];
      const ui::Rect& r = ui::piece(pl.piece).sheet;
      for (int y = 0; y < r.h; ++y)
        or_pass(p.stage.row(pl.y + y) + pl.x, p.mask.row(r.y + y) + r.x, r.w);
      for (int y = 0; y < r.h; ++y)
        and_pass(p.stage.row(pl.y + y) + pl.x, p.colour.row(r.y + y) + r.x, r.w);
    }
    benchmark::DoNotOptimize(p.stage.pixels.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(BM_Frame, moto, ui::Frame::moto, false);
BENCHMARK_CAPTURE(BM_SameBytes, moto, ui::Frame::moto, false);
BENCHMARK_CAPTURE(BM_Frame, shippai, ui::Frame::shippai, false);
BENCHMARK_CAPTURE(BM_SameBytes, shippai, ui::Frame::shippai, false);
BENCHMARK_CAPTURE(BM_Frame, moto_cold, ui::Frame::moto, true);
BENCHMARK_CAPTURE(BM_SameBytes, moto_cold, ui::Frame::moto, true);
BENCHMARK_CAPTURE(BM_Frame, shippai_cold, ui::Frame::shippai, true);
BENCHMARK_CAPTURE(BM_SameBytes, shippai_cold, ui::Frame::shippai, true);

}  // namespace

BENCHMARK_MAIN();
