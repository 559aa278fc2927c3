// gen_sounds: synthesises the game's four sound cues and writes them as WAV.
//
//   gen_sounds OUTDIR
//
// Writes pi.wav, petan.wav, kone.wav and shippai.wav (PCM 16-bit, mono,
// 22050 Hz) into OUTDIR. Everything is computed here from oscillators,
// filters and a fixed-seed noise source, so every build produces the same
// bytes and the repository carries no binary audio.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Samples = std::vector<double>;

int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Our own tiny generator instead of <random> distributions, whose output is
// allowed to differ between standard libraries; this keeps the WAVs
// byte-identical everywhere.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Band-pass biquad (constant peak gain). Coefficients can be recomputed
// every sample, which is how the knead squelch sweeps its formant.
class BandPass {
 public:
  void Tune(double hz, double q) {
    const double w = kTwoPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double Run(double x) {
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class OnePoleLowPass {
 public:
  explicit OnePoleLowPass(double hz) : k_(1.0 - std::exp(-kTwoPi * hz / kRate)) {}
  double Run(double x) { return y_ += k_ * (x - y_); }

 private:
  double k_;
  double y_ = 0;
};

// Half-cosine ramp 0..1, smoother than a linear ramp so the edges don't tick.
double Ramp(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return 0.5 - 0.5 * std::cos(kPi * x);
}

// Shapes the edges, removes DC and sets the level. The DC is taken out in
// proportion to the edge window, so the mean ends exactly at zero while the
// first and last samples stay at zero (no click when a cue starts, ends, or
// is cut off and restarted). The level is the RMS of the loudest 50 ms,
// about how loud a short sound seems, so the four cues sit close together
// whatever their length; the peak is held under -1 dBFS.
void Finish(Samples& s, double fade_in_s, double fade_out_s, double loud_db) {
  const int n = static_cast<int>(s.size());
  const double in = fade_in_s * kRate;
  const double out = fade_out_s * kRate;
  Samples w(s.size());
  double sum_x = 0, sum_w = 0;
  for (int i = 0; i < n; ++i) {
    w[i] = Ramp(i / in) * Ramp((n - 1 - i) / out);
    s[i] *= w[i];
    sum_x += s[i];
    sum_w += w[i];
  }
  const double dc = sum_w > 0 ? sum_x / sum_w : 0;
  double peak = 0;
  for (int i = 0; i < n; ++i) {
    s[i] -= dc * w[i];
    peak = std::fmax(peak, std::fabs(s[i]));
  }
  const int window = std::min(n, Frames(0.050));
  double loudest = 0, energy = 0;
  for (int i = 0; i < n; ++i) {
    energy += s[i] * s[i];
    if (i >= window) energy -= s[i - window] * s[i - window];
    if (i >= window - 1) loudest = std::fmax(loudest, energy);
  }
  loudest = std::sqrt(std::fmax(loudest, 0.0) / window);
  double gain = loudest > 0 ? DbToGain(loud_db) / loudest : 0;
  gain = std::fmin(gain, peak > 0 ? DbToGain(-1.0) / peak : 0);
  for (double& v : s) v *= gain;
}

// Score-count beep: a sine with a little second and third harmonic so it
// reads as a bright "pi" rather than a test tone. It is retriggered every
// 55 ms, so it stays under that and decays to silence on its own.
Samples MakePi() {
  const double len = 0.045;
  const double f = 1480.0;
  Samples s(Frames(len));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double ph = kTwoPi * f * t;
    const double tone = std::sin(ph) + 0.18 * std::sin(2 * ph) + 0.06 * std::sin(3 * ph);
    // Mild decay gives it a struck, friendly feel instead of a flat buzz.
    s[i] = tone * std::exp(-t / 0.030);
  }
  Finish(s, 0.0015, 0.010, -11.0);
  return s;
}

// Mallet on dough: the pound is a body tone falling from about 430 to 250 Hz
// as the dough gives way, with a faster-dying overtone and a short muffled
// "pat" of noise for the contact. A low thud under it gives weight without
// taking the body's place. Soft saturation rounds it so it feels padded.
Samples MakePetan() {
  const double len = 0.200;
  Samples s(Frames(len));
  Noise noise(0x9E3779B9u);
  BandPass pat_bp;
  pat_bp.Tune(1200.0, 1.0);
  OnePoleLowPass pat_lp(2500.0);  // dough muffles the hiss
  double body_ph = 0, over_ph = 0, thud_ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double body_f = 250.0 + 180.0 * std::exp(-t / 0.030);
    body_ph += kTwoPi * body_f / kRate;
    const double body = std::sin(body_ph) * std::exp(-t / 0.060);
    over_ph += kTwoPi * 2.3 * body_f / kRate;
    const double over = 0.30 * std::sin(over_ph) * std::exp(-t / 0.015);
    thud_ph += kTwoPi * (105.0 + 30.0 * std::exp(-t / 0.015)) / kRate;
    const double thud = 0.35 * std::sin(thud_ph) * std::exp(-t / 0.035);
    const double pat = pat_lp.Run(pat_bp.Run(noise.Next())) * std::exp(-t / 0.006);
    s[i] = std::tanh(1.4 * (body + over + thud)) / std::tanh(1.4) + 0.9 * pat;
  }
  Finish(s, 0.0010, 0.050, -9.0);
  return s;
}

// Knead squelch: noise through two formant filters that glide like a slow
// "wuo-eh-o" in wet dough, with a fluttering level for the bubbles. The game
// restarts it every 55 ms while Space is held, each restart fading the last
// one out, so it rises softly to most of its level in 4 ms, swells, and is
// still sounding when the next one takes over: the restarts join into one
// wet churning sound instead of a rattle of separate clicks. On its own it
// dies away by 120 ms.
Samples MakeKone() {
  const double len = 0.120;
  Samples s(Frames(len));
  Noise noise(0x27D4EB2Fu), bubbles(0x6C8E9CF5u);
  // Two stages per formant so the resonances stand out from the hiss.
  BandPass f1a, f1b, f2a, f2b;
  OnePoleLowPass soften(2400.0), flutter(90.0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double glide = std::sin(kPi * std::fmin(t / 0.070, 1.0));  // up and back down
    const double c1 = 380.0 + 300.0 * glide;
    const double c2 = 1000.0 + 500.0 * glide;
    f1a.Tune(c1, 3.0);
    f1b.Tune(c1, 3.0);
    f2a.Tune(c2, 4.0);
    f2b.Tune(c2, 4.0);
    const double n = noise.Next();
    // Filtered noise grows with the filter's width, so the glide would also
    // swell the level: each formant is evened out by its centre.
    const double wet = soften.Run(1.6 * std::sqrt(380.0 / c1) * f1b.Run(f1a.Run(n)) +
                                  0.5 * std::sqrt(1000.0 / c2) * f2b.Run(f2a.Run(n)));
    const double bubble = 1.0 + 0.25 * std::tanh(8.0 * flutter.Run(bubbles.Next()));
    // 0 -> 0.85 in 4 ms, -> 1 by 15 ms, down to 0.8 at 55 ms, out by 120 ms.
    double env;
    if (t < 0.004) {
      env = 0.85 * Ramp(t / 0.004);
    } else if (t < 0.015) {
      env = 0.85 + 0.15 * Ramp((t - 0.004) / 0.011);
    } else if (t < 0.055) {
      env = 1.0 - 0.2 * (t - 0.015) / 0.040;
    } else {
      env = 0.8 * (1.0 - Ramp((t - 0.055) / 0.065));
    }
    s[i] = wet * bubble * env;
  }
  Finish(s, 0.0005, 0.004, -13.0);
  return s;
}

// Miss: a sour, falling "bwaa-oop". From the first moment two buzzy voices a
// semitone apart grate against each other and the pitch drops fast, from
// 900 Hz to about 540 Hz within 50 ms, so even the 55 ms the next knead
// leaves of it says "wrong". Then it slides on down to 160 Hz with a
// deepening wobble. The wave is built from odd harmonics rolling off between
// a square and a triangle, band-limited so the low end doesn't alias.
Samples MakeShippai() {
  const double len = 0.450;
  const double f_top = 900.0;
  const double f_bottom = 160.0;
  Samples s(Frames(len));
  double ph_a = 0, ph_b = 0;
  auto voice = [](double ph, double f) {
    // Harmonics fade out between 2.5 and 6 kHz rather than switching at a
    // hard limit, which would click each time one crossed it on the way down.
    double wave = 0;
    for (int k = 1; k * f < 6000.0; k += 2) {
      const double roll = 1.0 - Ramp((k * f - 2500.0) / 3500.0);
      wave += roll * std::sin(k * ph) / std::pow(k, 1.4);
    }
    return wave;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = t / len;
    // In log pitch: a third of the fall at once, the rest eased over the cue.
    const double fall = 0.35 * (1.0 - std::exp(-t / 0.025)) + 0.65 * Ramp((t - 0.05) / 0.38);
    const double base = f_top * std::pow(f_bottom / f_top, fall);
    const double f = base * (1.0 + (0.01 + 0.035 * Ramp(x / 0.8)) * std::sin(kTwoPi * 7.0 * t));
    ph_a += kTwoPi * f / kRate;
    ph_b += kTwoPi * f * 1.0595 / kRate;  // a semitone up: the sourness
    if (ph_a > kTwoPi) ph_a -= kTwoPi;
    if (ph_b > kTwoPi) ph_b -= kTwoPi;
    const double wave = voice(ph_a, f) + 0.6 * voice(ph_b, f * 1.0595);
    // Full at once, a brief dip mid-slide so it splits into "bwaa" and
    // "oop", then tail off.
    const double dip = 1.0 - 0.3 * std::exp(-std::pow((x - 0.52) / 0.07, 2.0));
    const double env = dip * (1.0 - 0.6 * Ramp((x - 0.7) / 0.3));
    s[i] = wave * env;
  }
  Finish(s, 0.003, 0.060, -10.0);
  return s;
}

void PutU16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds the whole file in memory so one write and one close decide
// success; partial files are reported as failures.
bool WriteWav(const std::string& path, const Samples& s) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(s.size() * 2);
  std::string b;
  b.reserve(44 + data_bytes);
  b += "RIFF";
  PutU32(b, 36 + data_bytes);
  b += "WAVE";
  b += "fmt ";
  PutU32(b, 16);
  PutU16(b, 1);  // PCM
  PutU16(b, 1);  // mono
  PutU32(b, kRate);
  PutU32(b, kRate * 2);  // byte rate
  PutU16(b, 2);          // block align
  PutU16(b, 16);         // bits per sample
  b += "data";
  PutU32(b, data_bytes);
  for (double v : s) {
    const long q = std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0);
    PutU16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  f.close();
  return !f.fail();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "gen_sounds");
    return 1;
  }
  std::string dir = argv[1];
  if (!dir.empty() && dir.back() != '/') dir += '/';

  struct Cue {
    const char* name;
    Samples (*make)();
  };
  const Cue cues[] = {
      {"pi.wav", MakePi},
      {"petan.wav", MakePetan},
      {"kone.wav", MakeKone},
      {"shippai.wav", MakeShippai},
  };
  for (const Cue& c : cues) {
    const std::string path = dir + c.name;
    if (!WriteWav(path, c.make())) {
      std::fprintf(stderr, "gen_sounds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
