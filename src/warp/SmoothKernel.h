#pragma once
// The interpolating kernel of the smooth finalize filter. Unlike the sharpening bank it leaves a
// picture unchanged where the lattice did not move it, so refiltered cells meet untouched ones
// without a seam.

#include "warp/ResampleEngine.h"

namespace warp {

// The weight of a tap d pixels from the source position along one axis (0 from |d| = 2.5 on),
// times the same along the other: K(x, y) = w(x) w(y); params are not read.
//
// Sampled over a window of -2 .. 2 pixels with 5 taps, the taps of each phase are the best linear
// unbiased estimate (ordinary kriging) of the picture at the source position from those 5
// pixels, for pictures band-limited to the pixel grid whose power falls as 1/f^2 with spatial
// frequency, as that of photographs does. Under that model no 5 taps do better. A windowed sinc
// cut to 5 taps does worse: Lanczos-2.5 rolls off early and a truncated Lanczos-3 is lopsided at
// half-pixel phases; their mean square errors are about 1.4 dB and 0.7 dB higher. Whole-pixel
// offsets give exactly 1 at d = 0 and 0 elsewhere, so unmoved picture stays as it was.
double SmoothKernel(double x, double y, const KernelParams& params);

// The smooth bank: 49 by 49 phases of 5 by 5 taps like the editor's bank, over a window of
// -2 .. 2 so that the kernel sees pixels, each kernel scaled to sum to 1.
inline constexpr CKernelBankSpec kSmoothKernelBank{
    .kernel = SmoothKernel, .params = {}, .x0 = -2.0, .y0 = -2.0, .x1 = 2.0, .y1 = 2.0, .phasesX = 24, .phasesY = 24,
    .tapsX = 2, .tapsY = 2, .sumAll = 1.0};

}  // namespace warp
