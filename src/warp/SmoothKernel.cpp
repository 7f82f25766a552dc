#include "warp/SmoothKernel.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace warp {
namespace {

constexpr int kTaps = 5;  // offsets -2 .. 2 from the nearest pixel

// Cin(x) = integral over 0 .. x of (1 - cos t) / t, by its power series; for the arguments used
// here (at most 4 pi) the terms stay below 4e4, so the sum keeps about 11 digits.
double Cin(double x) {
  const double x2 = x * x;
  double power = 1.0;  // x^(2k) / (2k)!
  double sum = 0.0;
  for (int k = 1; k < 60; ++k) {
    power *= x2 / ((2.0 * k - 1.0) * (2.0 * k));
    const double term = power / (2.0 * k);
    sum += (k % 2 == 1) ? term : -term;
    if (term < 1e-18 * std::fabs(sum)) break;
  }
  return sum;
}

// Semivariogram of a picture band-limited to the pixel grid whose 1D power spectrum goes as
// 1/f (1/f^2 in 2D): half the expected squared difference of two samples d pixels apart, up to
// a common factor, which kriging does not see.
double Variogram(double d) { return Cin(std::numbers::pi * std::fabs(d)); }

constexpr int kUnknowns = kTaps + 1;  // the weights and the Lagrange multiplier of their sum
using Matrix = std::array<std::array<double, kUnknowns>, kUnknowns>;

// Inverse of the ordinary kriging system of the taps -2 .. 2: the variogram between the taps,
// bordered by the row and column of ones that make the weights sum to 1. It is the same for
// every phase, so it is inverted once, by Gauss-Jordan elimination with partial pivoting.
Matrix InverseSystem() {
  Matrix a{}, inverse{};
  for (int i = 0; i < kUnknowns; ++i) {
    for (int j = 0; j < kUnknowns; ++j) a[i][j] = i < kTaps && j < kTaps ? Variogram(i - j) : (i == j ? 0.0 : 1.0);
    inverse[i][i] = 1.0;
  }
  for (int c = 0; c < kUnknowns; ++c) {
    int pivot = c;
    for (int r = c + 1; r < kUnknowns; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    std::swap(inverse[c], inverse[pivot]);
    const double scale = 1.0 / a[c][c];
    for (int k = 0; k < kUnknowns; ++k) {
      a[c][k] *= scale;
      inverse[c][k] *= scale;
    }
    for (int r = 0; r < kUnknowns; ++r) {
      if (r == c) continue;
      const double factor = a[r][c];
      for (int k = 0; k < kUnknowns; ++k) {
        a[r][k] -= factor * a[c][k];
        inverse[r][k] -= factor * inverse[c][k];
      }
    }
  }
  return inverse;
}

// The weight of tap `tap` (-2 .. 2) for the point at offset f from the centre tap: the
// ordinary kriging estimate, least mean square error under the variogram with the weights
// summing to 1.
double KrigingWeight(int tap, double f) {
  static const Matrix inverse = InverseSystem();
  const auto& row = inverse[size_t(tap + 2)];
  double weight = row[kTaps];  // times the right-hand side of the sum, 1
  for (int j = 0; j < kTaps; ++j) weight += row[size_t(j)] * Variogram((j - 2) - f);
  return weight;
}

// The weight of the tap d pixels from the source position: the tap is the nearest whole offset
// i, and the source lies i - d from the centre tap.
double AxisWeight(double d) {
  if (!(std::fabs(d) < 2.5)) return 0.0;
  const double i = std::round(d);
  // On the grid the picture's own pixel is the estimate: exact, not merely within rounding.
  if (d == i) return d == 0.0 ? 1.0 : 0.0;
  return KrigingWeight(int(i), i - d);
}

}  // namespace

double SmoothKernel(double x, double y, const KernelParams&) { return AxisWeight(x) * AxisWeight(y); }

}  // namespace warp
