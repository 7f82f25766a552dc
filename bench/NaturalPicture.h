#pragma once
// A sharp, textured picture for the quality benchmarks, made procedurally so that nothing large
// is shipped: wood grain with warped growth rings whose late-wood bands have edges a pixel or two
// wide, fine pores along the grain and slow shading. Its detail falls off with frequency as a
// photograph's does (each octave of noise has half the amplitude of the one below).

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

// width by height pixels of three channels, whole numbers 0 .. 255, row after row:
// sample (x, y, c) at [(y * width + x) * 3 + c].
std::vector<float> NaturalPicture(int32_t width, int32_t height);

// Peak signal to noise ratio in dB of 8-bit samples from their summed squared errors.
inline double PeakSignalToNoise(double squaredErrors, double samples) {
  return 10.0 * std::log10(255.0 * 255.0 * samples / squaredErrors);
}

}  // namespace bench
