// cue_report: listens to the cue files by analysis, for tuning
// tools/gen_sounds.cpp. It asserts nothing.
//
//   cue_report FILE.wav...
//
// For each file (16-bit PCM, mono or stereo; stereo is averaged): length,
// peak, RMS over the whole file and over its loudest 50 ms, the spectral
// centroid, the share of energy in five bands, and the centroid and pitch
// trend of the first 50 ms. Then, for the file as the game restarts it every
// 55 ms (each restart fading the last one out over 2.5 ms): how far its
// loudness swings within each 55 ms, which is what makes a rattle.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Wav {
  int rate = 0;
  std::vector<double> s;  // mono, full scale 1
};

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

bool read_wav(const char* path, Wav& w) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  int channels = 0, bits = 0;
  for (std::size_t p = 12; p + 8 <= b.size();) {
    const std::string id = b.substr(p, 4);
    const std::uint32_t size = le(b, p + 4, 4);
    const std::size_t body = p + 8;
    if (body + size > b.size()) return false;
    if (id == "fmt " && size >= 16) {
      if (le(b, body, 2) != 1) return false;  // PCM only
      channels = static_cast<int>(le(b, body + 2, 2));
      w.rate = static_cast<int>(le(b, body + 4, 4));
      bits = static_cast<int>(le(b, body + 14, 2));
    } else if (id == "data") {
      if (bits != 16 || channels < 1) return false;
      const std::size_t frames = size / (2u * static_cast<unsigned>(channels));
      w.s.resize(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
          sum += static_cast<std::int16_t>(le(b, body + 2 * (i * channels + c), 2)) / 32768.0;
        w.s[i] = sum / channels;
      }
      return w.rate > 0;
    }
    p = body + size + (size & 1);
  }
  return false;
}

double db(double x) { return x > 0 ? 20 * std::log10(x) : -200; }

double rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double e = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) e += s[i] * s[i];
  return to > from ? std::sqrt(e / static_cast<double>(to - from)) : 0;
}

// Power spectrum of s[from, from + n) with a Hann window, n a power of two.
std::vector<double> power(const std::vector<double>& s, std::size_t from, std::size_t n) {
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = from + i < s.size() ? s[from + i] : 0.0;
    a[i] = x * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n)));
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> u = 1;
      for (std::size_t k = 0; k < len / 2; ++k, u *= w) {
        const auto x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
  std::vector<double> p(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

struct Spectrum {
  double centroid = 0;
  double bands[5] = {};  // shares of energy
};

constexpr double kBandEdges[6] = {0, 200, 600, 2000, 6000, 1e9};

Spectrum spectrum(const std::vector<double>& s, int rate, std::size_t from, std::size_t to) {
  const std::vector<double> part(s.begin() + static_cast<long>(from),
                                 s.begin() + static_cast<long>(std::min(to, s.size())));
  std::size_t n = 4096;
  while (n < part.size()) n <<= 1;
  const std::vector<double> p = power(part, 0, n);
  Spectrum out;
  double total = 0, moment = 0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
    total += p[k];
    moment += p[k] * hz;
    for (int b = 0; b < 5; ++b)
      if (hz >= kBandEdges[b] && hz < kBandEdges[b + 1]) out.bands[b] += p[k];
  }
  if (total > 0) {
    out.centroid = moment / total;
    for (double& b : out.bands) b /= total;
  }
  return out;
}

// The strongest frequency of s[from, from + 1024), zero-padded for detail.
double peak_hz(const std::vector<double>& s, int rate, std::size_t from, std::size_t len) {
  std::vector<double> part(s.begin() + static_cast<long>(std::min(from, s.size())),
                           s.begin() + static_cast<long>(std::min(from + len, s.size())));
  const std::size_t n = 16384;
  const std::vector<double> p = power(part, 0, n);
  std::size_t best = 1;
  for (std::size_t k = 2; k < p.size(); ++k)
    if (p[k] > p[best]) best = k;
  return static_cast<double>(best) * rate / static_cast<double>(n);
}

// The cue as the game plays it every 55 ms: each restart fades the sounding
// one out over 2.5 ms. Returns how far its loudness swings within a cycle,
// in dB.
double restart_swing(const std::vector<double>& cue, int rate) {
  const auto tick = static_cast<std::size_t>(0.055 * rate);
  const auto fade = static_cast<std::size_t>(0.0025 * rate);
  constexpr std::size_t kTicks = 24;
  std::vector<double> out(tick * kTicks, 0.0);
  for (std::size_t t = 0; t < kTicks; ++t) {
    const std::size_t start = t * tick;
    const std::size_t stop = start + tick;  // the next restart
    for (std::size_t i = 0; i < cue.size() && start + i < out.size(); ++i) {
      double g = 1;
      if (start + i >= stop) {
        const std::size_t j = start + i - stop;
        if (j >= fade) break;
        g = 0.5 + 0.5 * std::cos(kPi * (static_cast<double>(j) + 0.5) / static_cast<double>(fade));
      }
      out[start + i] += g * cue[i];
    }
  }
  // Loudness in 10 ms windows, 1 ms apart, over one 55 ms cycle well after
  // the start: a rattle swings from loud to nothing each cycle, a churning
  // knead hardly at all.
  const std::size_t from = 8 * tick;
  const auto win = static_cast<std::size_t>(0.010 * rate);
  const auto step = static_cast<std::size_t>(0.001 * rate);
  double lo = 1e9, hi = 0;
  for (std::size_t i = from; i < from + tick; i += step) {
    const double r = rms(out, i - win / 2, i + win / 2);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  return db(hi) - db(std::max(lo, 1e-9));
}

void report(const char* path) {
  Wav w;
  if (!read_wav(path, w)) {
    std::fprintf(stderr, "cue_report: %s: not a 16-bit PCM WAV file\n", path);
    return;
  }
  const std::vector<double>& s = w.s;
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  const auto win = static_cast<std::size_t>(0.05 * w.rate);
  double loudest = 0;
  for (std::size_t i = 0; i + win <= s.size(); i += win / 10)
    loudest = std::max(loudest, rms(s, i, i + win));
  if (s.size() < win) loudest = rms(s, 0, s.size());
  const Spectrum all = spectrum(s, w.rate, 0, s.size());
  const Spectrum head = spectrum(s, w.rate, 0, std::min(s.size(), win));
  std::printf("%s: %.0f ms, %d Hz\n", path, 1000.0 * s.size() / w.rate, w.rate);
  std::printf("  peak %.1f dBFS, RMS %.1f dBFS (whole), %.1f dBFS (loudest 50 ms)\n", db(peak),
              db(rms(s, 0, s.size())), db(loudest));
  std::printf(
      "  centroid %.0f Hz; energy <200 %.0f%%, 200-600 %.0f%%, 600-2k %.0f%%, 2k-6k %.0f%%, >6k "
      "%.0f%%\n",
      all.centroid, 100 * all.bands[0], 100 * all.bands[1], 100 * all.bands[2], 100 * all.bands[3],
      100 * all.bands[4]);
  std::printf(
      "  first 50 ms: centroid %.0f Hz, strongest %.0f Hz (0-25 ms) -> %.0f Hz (25-50 ms)\n",
      head.centroid, peak_hz(s, w.rate, 0, win / 2), peak_hz(s, w.rate, win / 2, win / 2));
  std::printf("  restarted every 55 ms: loudness (10 ms) swings %.1f dB within each 55 ms\n",
              restart_swing(s, w.rate));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.wav...\n", argc > 0 ? argv[0] : "cue_report");
    return 2;
  }
  for (int i = 1; i < argc; ++i) report(argv[i]);
  return 0;
}
