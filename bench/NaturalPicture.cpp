#include "NaturalPicture.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// A fixed pseudo-random value in -1 .. 1 for each integer lattice point.
double Hash(int32_t i, int32_t j) {
  uint32_t h = uint32_t(i) * 0x8da6b343u ^ uint32_t(j) * 0xd8163841u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return double(h & 0xffffff) / double(0x7fffff) - 1.0;
}

double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise: smooth interpolation between the lattice values, period of about 1.
double Noise(double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t i = int32_t(fx), j = int32_t(fy);
  const double u = Fade(x - fx), v = Fade(y - fy);
  const double top = Hash(i, j) + u * (Hash(i + 1, j) - Hash(i, j));
  const double bottom = Hash(i, j + 1) + u * (Hash(i + 1, j + 1) - Hash(i, j + 1));
  return top + v * (bottom - top);
}

// Octaves of noise, each twice the frequency and half the amplitude of the last.
double Fractal(double x, double y, int octaves) {
  double sum = 0.0, amplitude = 1.0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise(x, y);
    x = 2.0 * x + 17.3;
    y = 2.0 * y + 5.9;
    amplitude *= 0.5;
  }
  return sum;
}

double Step(double edge0, double edge1, double t) {
  const double s = std::clamp((t - edge0) / (edge1 - edge0), 0.0, 1.0);
  return s * s * (3 - 2 * s);
}

}  // namespace

std::vector<float> NaturalPicture(int32_t width, int32_t height) {
  std::vector<float> picture(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Growth rings about 23 pixels apart, bent by a slow warp and wobbling along the grain.
      const double rings = y / 23.0 + 6.0 * Fractal(x / 400.0, y / 400.0, 4) + 0.8 * Fractal(x / 60.0, y / 12.0, 3);
      const double phase = rings - std::floor(rings);
      const double lateWood = Step(0.55, 0.62, phase) - Step(0.90, 0.97, phase);
      const double pores = Fractal(x / 6.0, y / 1.5, 3);
      const double light = 150.0 + 40.0 * Fractal(x / 900.0 + 3.1, y / 900.0, 3);
      const double level = light * (1.0 - 0.35 * lateWood) + 18.0 * pores;
      const double channels[3] = {level * 1.05 + 10.0, level * 0.75, level * 0.45};
      float* pixel = &picture[(size_t(y) * size_t(width) + size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) pixel[c] = float(std::floor(std::clamp(channels[c], 0.0, 255.0)));
    }
  }
  return picture;
}

}  // namespace bench
