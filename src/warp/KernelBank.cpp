/*
 * Builds and holds the engine's kernel bank, a grid of (2 phasesX + 1) by (2 phasesY + 1) entries.
 * Each entry is a (2 tapsX + 1) by (2 tapsY + 1) plane of taps from a kernel function or its
 * finite-difference derivative, taken over a window shifted by its own fraction of a tap.
 * BuildKernelBank reuses the allocation when shape and storage mode are unchanged, fills each
 * entry through BuildKernel and then repacks 5 by 5 banks into one flat array. ReleaseBank undoes
 * both and runs on destruction.
 */
#include <cmath>
#include <numbers>

#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using image::CSamplePlane;

double Gaussian(double t, double k) { return std::exp(-k * (t * t)); }

double CentralDifference(double t, double k) {
  return (Gaussian(t + 0.001, k) - Gaussian(t - 0.001, k)) / (0.001 + 0.001);
}

// Partial derivative of order (a, b) by nested central differences, X differences outermost.
double Derivative(KernelFunction kernel, const KernelParams& params, int a, int b, double step, double x,
                  double y) {
  // Negative orders give 0. Each level of order calls itself twice, so order (a, b) evaluates the
  // kernel 2^(a + b) times, at points up to a steps and b steps away.
  if (a < 0 || b < 0) return 0.0;
  if (a > 0) {
    return (Derivative(kernel, params, a - 1, b, step, x + step, y) -
            Derivative(kernel, params, a - 1, b, step, x - step, y)) /
           (step + step);
  }
  if (b > 0) {
    return (Derivative(kernel, params, 0, b - 1, step, x, y + step) -
            Derivative(kernel, params, 0, b - 1, step, x, y - step)) /
           (step + step);
  }
  return kernel(x, y, params);
}

enum class SignClass { nonZero, positive, negative };

bool InClass(double sample, SignClass which) {
  switch (which) {
    case SignClass::nonZero: return sample != 0.0;
    case SignClass::positive: return sample > 0.0;
    case SignClass::negative: return sample < 0.0;
  }
  return false;
}

// Scales the samples of one sign class to sum to target; a class without samples is left alone.
void Normalise(CSamplePlane<double>& entry, SignClass which, double target) {
  // A zero target leaves the class as it is. Samples 1 and 3 with target 2 give factor 0.5 and
  // become 0.5 and 1.5.
  if (target == 0.0) return;
  double sum = 0.0;
  bool any = false;
  for (int32_t m = 0; m < entry.sizeX; ++m) {
    for (int32_t n = 0; n < entry.sizeY; ++n) {
      if (InClass(entry.data[m][n], which)) {
        sum += entry.data[m][n];
        any = true;
      }
    }
  }
  if (!any) return;
  const double factor = target / sum;
  for (int32_t m = 0; m < entry.sizeX; ++m) {
    for (int32_t n = 0; n < entry.sizeY; ++n) {
      if (InClass(entry.data[m][n], which)) entry.data[m][n] *= factor;
    }
  }
}

}  // namespace

double RadialKernel(double x, double y, const KernelParams& params) {
  const double r = std::sqrt(x * x + y * y);
  // Minus the second derivative of the Gaussian in r, as a difference of central differences over
  // 0.002 (the factor 500). For k = 2 it is about 4 at r = 0, where the exact value is 2k, and it
  // turns negative past r = 1 / sqrt(2k) = 0.5.
  return -(CentralDifference(r + 0.001, params.k) - CentralDifference(r - 0.001, params.k)) * 500;
}

CResampleEngine::CResampleEngine() {
  kernelParams.k = 2.0;
  SetThreadCount(0);
}

CResampleEngine::~CResampleEngine() { ReleaseBank(); }

bool CResampleEngine::BuildKernel(CSamplePlane<double>& entry, KernelFunction kernel, const KernelParams& params,
                                  int derivX, int derivY, double step, double x0, double y0, double x1, double y1,
                                  double angle, double cx, double cy, double scale, int nx, int ny, double sumAll,
                                  double sumPos, double sumNeg, bool ellipse,
                                  const std::function<void()>& betweenRows) {
  if (!kernel || nx < 1 || ny < 1) return false;
  if (!entry.Resize(nx, ny)) return false;

  // A single tap sits at the window's start rather than at a division by zero.
  const double dx = nx > 1 ? (x1 - x0) / (nx - 1) : 0.0;
  const double dy = ny > 1 ? (y1 - y0) / (ny - 1) : 0.0;

  const double turns = angle / (2.0 * std::numbers::pi);
  // Rotation is skipped when the fractional part of angle / 2π is below 1e-8 in size, as for
  // angles 0 and 2π.
  const bool rotate = !(std::fabs(turns - std::trunc(turns)) < 1e-8);
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);

  // The mask needs at least 3 taps each way. For 5 by 5, hx = hy = 2 and maskLimit is about 25.20,
  // so the four corners (32) are zeroed while (0, 1), at 20, stays.
  const bool masked = ellipse && nx >= 3 && ny >= 3;
  const double hx = (nx - 1) / 2.0;
  const double hy = (ny - 1) / 2.0;
  const double maskLimit = (hx * hx + 1.0201) * (hy * hy + 1.0201);

  for (int m = 0; m < nx; ++m) {
    for (int n = 0; n < ny; ++n) {
      if (masked && (m - hx) * (m - hx) * hy * hy + (n - hy) * (n - hy) * hx * hx > maskLimit) {
        entry.data[m][n] = 0.0;
        continue;
      }
      double x = x0 + m * dx;
      double y = y0 + n * dy;
      if (rotate) {
        // Turns the tap about (cx, cy) by -angle: with angle π/2 a point one unit right of the
        // centre lands at (cx, cy - 1).
        const double rx = cx + (x - cx) * cosA + (y - cy) * sinA;
        const double ry = cy - (x - cx) * sinA + (y - cy) * cosA;
        x = rx;
        y = ry;
      }
      entry.data[m][n] = Derivative(kernel, params, derivX, derivY, step, x, y) * scale;
    }
    if (betweenRows) betweenRows();
  }

  // The order matters: a non-zero positive or negative target rescales its class after the total
  // was set, so the total need no longer equal sumAll.
  Normalise(entry, SignClass::nonZero, sumAll);
  Normalise(entry, SignClass::positive, sumPos);
  Normalise(entry, SignClass::negative, sumNeg);
  return true;
}

bool CResampleEngine::BuildKernelBank(KernelFunction kernel, const KernelParams& params, int derivX, int derivY,
                                      double step, double x0, double y0, double x1, double y1, double angle,
                                      double cx, double cy, double scale, int newPhasesX, int newPhasesY,
                                      int newTapsX, int newTapsY, int storage, double sumAll, double sumPos,
                                      double sumNeg, bool ellipse, const std::function<void()>& betweenRows) {
  // A pass or build under way reads the bank between the calls to its caller.
  if (Busy()) return false;
  const CBusyScope busy(*this, bool(betweenRows));
  // The mode the bank is released with must be the one it was built with, so the requested
  // mode takes effect only once the old bank is gone.
  const bool mode = storage < 0 ? entryStorage : storage > 0;
  // With an unchanged shape and mode the entries are reused; their taps are recomputed either way.
  const bool keep = bank && newPhasesX == phasesX && newPhasesY == phasesY && newTapsX == tapsX &&
                    newTapsY == tapsY && mode == entryStorage;
  if (!keep) {
    ReleaseBank();
    entryStorage = mode;
    // With phasesX = 2 and tapsX = 2 there are 5 phase entries across, each 5 taps wide.
    const int countX = 2 * newPhasesX + 1;
    const int countY = 2 * newPhasesY + 1;
    const int sizeX = 2 * newTapsX + 1;
    const int sizeY = 2 * newTapsY + 1;
    if (!image::AllocPlaneGrid(bank, countX, countY, entryStorage)) return false;
    bool allocated = sizeX >= 1 && sizeY >= 1;
    for (int p = 0; allocated && p < countX; ++p) {
      for (int q = 0; allocated && q < countY; ++q) allocated = bank[p][q].Resize(sizeX, sizeY);
    }
    // A failed entry or a negative tap count frees everything allocated here and leaves the phase
    // and tap fields at their old values.
    if (!allocated) {
      for (int p = 0; p < countX; ++p) {
        for (int q = 0; q < countY; ++q) bank[p][q].Release();
      }
      image::FreePlaneGrid(bank, entryStorage);
      return false;
    }
    phasesX = newPhasesX;
    phasesY = newPhasesY;
    tapsX = newTapsX;
    tapsY = newTapsY;
    phaseStepX = 1.0 / (2 * phasesX + 1);
    phaseStepY = 1.0 / (2 * phasesY + 1);
    phaseCountX = int(1.0 / phaseStepX);
    phaseCountY = int(1.0 / phaseStepY);
  }

  for (int p = 0; p <= 2 * phasesX; ++p) {
    for (int q = 0; q <= 2 * phasesY; ++q) {
      // The tap spacing is (x1 - x0) / (2 tapsX), and entry p shifts the window by (p - phasesX) /
      // (2 phasesX + 1) of it. With x0 = -2, x1 = 2 and tapsX = phasesX = 2, the shifts are -0.4,
      // -0.2, 0, 0.2 and 0.4.
      const double shiftX = ((x1 - x0) / (2 * tapsX)) * ((p - phasesX) * phaseStepX);
      const double shiftY = ((y1 - y0) / (2 * tapsY)) * ((q - phasesY) * phaseStepY);
      BuildKernel(bank[p][q], kernel, params, derivX, derivY, step, x0 + shiftX, y0 + shiftY, x1 + shiftX,
                  y1 + shiftY, angle, cx, cy, scale, 2 * tapsX + 1, 2 * tapsY + 1, sumAll, sumPos, sumNeg,
                  ellipse, betweenRows);
    }
  }
  PackBank();
  return true;
}

bool CResampleEngine::BuildKernelBank(const CKernelBankSpec& spec, const std::function<void()>& betweenRows) {
  return BuildKernelBank(spec.kernel, spec.params, spec.derivX, spec.derivY, spec.step, spec.x0, spec.y0, spec.x1,
                         spec.y1, spec.angle, spec.cx, spec.cy, spec.scale, spec.phasesX, spec.phasesY, spec.tapsX,
                         spec.tapsY, spec.storage, spec.sumAll, spec.sumPos, spec.sumNeg, spec.ellipse, betweenRows);
}

void CResampleEngine::ReleaseBank() {
  packedBank.clear();
  if (!bank) return;
  // The zero-filled storage mode frees only the column blocks, so every entry lets go of its
  // samples first.
  for (int p = 0; p <= 2 * phasesX; ++p) {
    for (int q = 0; q <= 2 * phasesY; ++q) bank[p][q].Release();
  }
  image::FreePlaneGrid(bank, entryStorage);
}

bool CResampleEngine::CanFilter() const { return bank && phaseCountX >= 1 && phaseCountY >= 1; }

void CResampleEngine::PackBank() {
  packedBank.clear();
  // Only 5 by 5 entries are packed; otherwise packedBank stays empty. Entry (p, q) starts at (p (2
  // phasesY + 1) + q) 25, and its tap (m, n) lies at 5 m + n within it.
  if (!bank || tapsX != 2 || tapsY != 2) return;
  packedBank.reserve(size_t(2 * phasesX + 1) * size_t(2 * phasesY + 1) * 25);
  for (int p = 0; p <= 2 * phasesX; ++p) {
    for (int q = 0; q <= 2 * phasesY; ++q) {
      for (int m = 0; m < 5; ++m) {
        for (int n = 0; n < 5; ++n) packedBank.push_back(bank[p][q].data[m][n]);
      }
    }
  }
}

}  // namespace warp
