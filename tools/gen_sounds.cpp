// gen_sounds: synthesises the game's four sound cues and writes them as WAV.
//
//   gen_sounds OUTDIR
//
// Writes pi.wav, petan.wav, kone.wav and shippai.wav (PCM 16-bit, mono,
// 22050 Hz) into OUTDIR. Everything is computed here from oscillators,
// filters and a fixed-seed noise source, so every build produces the same
// bytes and the repository carries no binary audio.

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

// Shapes the edges, removes DC and scales to the wanted peak. The DC is taken
// out in proportion to the edge window, so the mean ends exactly at zero
// while the first and last samples stay at zero (no click when a cue starts,
// ends, or is cut off and restarted).
void Finish(Samples& s, double fade_in_s, double fade_out_s, double peak_db) {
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
  const double gain = peak > 0 ? DbToGain(peak_db) / peak : 0;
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
  Finish(s, 0.0015, 0.010, -3.0);
  return s;
}

// Mallet on dough: a low sine whose pitch drops quickly (the dough giving
// way), a faster-dying wooden overtone, and a short muffled noise "pat" for
// the contact. A soft saturation rounds the body so it feels padded.
Samples MakePetan() {
  const double len = 0.180;
  Samples s(Frames(len));
  Noise noise(0x9E3779B9u);
  BandPass pat_bp;
  pat_bp.Tune(900.0, 0.9);
  OnePoleLowPass pat_lp(1800.0), pat_lp2(1800.0);  // dough muffles the hiss
  double body_ph = 0, wood_ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double body_f = 85.0 + 65.0 * std::exp(-t / 0.022);  // 150 -> ~85 Hz
    body_ph += kTwoPi * body_f / kRate;
    const double body = std::sin(body_ph) * std::exp(-t / 0.055);
    const double wood_f = 2.6 * body_f;
    wood_ph += kTwoPi * wood_f / kRate;
    const double wood = 0.25 * std::sin(wood_ph) * std::exp(-t / 0.014);
    const double pat = pat_lp2.Run(pat_lp.Run(pat_bp.Run(noise.Next()))) * std::exp(-t / 0.010);
    s[i] = std::tanh(1.6 * (body + wood)) / std::tanh(1.6) + 1.6 * pat;
  }
  Finish(s, 0.0015, 0.040, -3.0);
  return s;
}

// Knead squelch: noise through two formant filters whose centres flick up and
// back down, like a vowel "wuee-u" in wet dough, with a tiny low blip for
// the squish. All the energy is in the first ~25 ms and it is silent by
// 50 ms, so being cut off and restarted every 55 ms never chops it
// audibly. Kept quieter than the other cues because it repeats so often.
Samples MakeKone() {
  const double len = 0.050;
  Samples s(Frames(len));
  Noise noise(0x2545F491u);
  // Two stages per formant so the resonances stand out from the hiss.
  BandPass f1a, f1b, f2a, f2b;
  OnePoleLowPass soften(3000.0);
  double blip_ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = t / len;
    // Up quickly, then back down: a bump peaking around 11 ms.
    const double sweep = std::sin(kPi * std::pow(x, 0.45));
    const double c1 = 380.0 + 820.0 * sweep;
    const double c2 = 1200.0 + 1200.0 * sweep;
    f1a.Tune(c1, 4.0);
    f1b.Tune(c1, 4.0);
    f2a.Tune(c2, 5.0);
    f2b.Tune(c2, 5.0);
    const double n = noise.Next();
    const double wet = soften.Run(1.5 * f1b.Run(f1a.Run(n)) + 0.35 * f2b.Run(f2a.Run(n)));
    blip_ph += kTwoPi * (220.0 + 180.0 * sweep) / kRate;
    const double blip = 0.05 * std::sin(blip_ph);
    const double env = std::exp(-t / 0.014) * (1.0 - x);
    s[i] = (wet + blip) * env;
  }
  Finish(s, 0.0015, 0.015, -9.0);
  return s;
}

// Miss: a cartoon falling "bwoo-oop". A brief hold at the top, then an
// accelerating slide from 700 Hz down to 150 Hz, with vibrato that deepens
// as it falls. The wave is built from odd harmonics rolling off between a
// square and a triangle: buzzy enough to read as a mistake, soft enough not
// to nag, and band-limited so the low end doesn't alias.
Samples MakeShippai() {
  const double len = 0.450;
  const double f_top = 700.0;
  const double f_bottom = 150.0;
  Samples s(Frames(len));
  double ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = t / len;
    // Hold for the first 12%, then fall along an eased curve in log pitch.
    const double fall = Ramp((x - 0.12) / 0.80);
    const double base = f_top * std::pow(f_bottom / f_top, fall);
    const double vib = 1.0 + (0.015 + 0.035 * fall) * std::sin(kTwoPi * 7.0 * t);
    const double f = base * vib;
    ph += kTwoPi * f / kRate;
    if (ph > kTwoPi) ph -= kTwoPi;
    // Harmonics fade out between 2.5 and 6 kHz rather than switching at a
    // hard limit, which would click each time one crossed it on the way down.
    double wave = 0;
    for (int k = 1; k * f < 6000.0; k += 2) {
      const double roll = 1.0 - Ramp((k * f - 2500.0) / 3500.0);
      wave += roll * std::sin(k * ph) / std::pow(k, 1.5);
    }
    // Swell a little, dip briefly mid-slide so it splits into "bwoo" and
    // "oop", then tail off.
    const double dip = 1.0 - 0.3 * std::exp(-std::pow((x - 0.52) / 0.07, 2.0));
    const double env = (0.85 + 0.15 * Ramp(x / 0.3)) * dip * (1.0 - 0.6 * Ramp((x - 0.7) / 0.3));
    s[i] = wave * env;
  }
  Finish(s, 0.004, 0.060, -3.0);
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
