#pragma once
// The resampling engine: maps lattice cells of a source record into a destination record, by
// nearest-pixel sampling (live) or through a bank of precomputed 5 by 5 phase kernels with
// clamping to bytes (finalize). A pass of cells is told how to sample by its Sampling argument.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "image/ImageRecord.h"
#include "image/SamplePlane.h"

namespace warp {

// One pixel of a column for the tiled kernel path: its first tap in the tile, its kernel and
// its row within the column run.
struct KernelTaps {
  const double* taps;
  const double* kernel;
  int32_t row;
};

// The parameter block handed unchanged to the kernel function at every evaluation.
struct KernelParams {
  double k = 0.0;  // Gaussian coefficient of RadialKernel
};

using KernelFunction = double (*)(double x, double y, const KernelParams& params);

// The negative second derivative of g(t) = exp(-k t^2) at r = |(x, y)|, by two nested central
// differences of step 0.001. With k = 2: about 4.0 at r = 0, ~6.5e-6 at 0.5, -1.62 at 1.
double RadialKernel(double x, double y, const KernelParams& params);

// Everything a kernel bank is built from, by name; the argument row of BuildKernelBank in the
// same order.
struct CKernelBankSpec {
  KernelFunction kernel = nullptr;
  KernelParams params;
  int derivX = 0, derivY = 0;  // derivative orders; 0 samples the kernel itself
  double step = 0.0;           // step of the derivative differences
  // The window the taps span, before the phase shift.
  double x0 = -1.0, y0 = -1.0, x1 = 1.0, y1 = 1.0;
  double angle = 0.0, cx = 0.0, cy = 0.0;  // rotation of the window about (cx, cy)
  double scale = 1.0;                      // factor on every sample before normalisation
  int phasesX = 0, phasesY = 0;            // phases on each side of zero: 2 n + 1 per axis
  int tapsX = 0, tapsY = 0;                // taps on each side of the centre: 2 n + 1 per axis
  int storage = -1;                        // negative keeps entryStorage, 0 or positive sets it
  // Normalisation targets of all, the positive and the negative samples; 0 leaves a class.
  double sumAll = 0.0, sumPos = 0.0, sumNeg = 0.0;
  bool ellipse = false;  // mask the taps outside the inscribed ellipse
};

// The editor's bank: 49 by 49 phases of 5 by 5 taps of the radial kernel with k = 2, its
// positive taps scaled to 1.55 and its negative ones to -0.55, so that each sums to 1 and
// sharpens a little.
inline constexpr CKernelBankSpec kEditorKernelBank{
    .kernel = RadialKernel, .params = {.k = 2.0}, .phasesX = 24, .phasesY = 24, .tapsX = 2, .tapsY = 2,
    .sumPos = 1.55, .sumNeg = -0.55};

// A point of a cell, in image pixels.
struct CellPoint {
  double x = 0.0, y = 0.0;
};

// A lattice cell by its corners, in lattice order:
//
//   tl ------ tr
//   |          |
//   |          |
//   bl ------ br
struct CQuad {
  CellPoint tl, tr, bl, br;
};

// A triangle; p0 is the corner its barycentric coordinates are measured from, a along p0->p1
// and b along p0->p2. The warp pass cuts a cell along its tr-bl diagonal into (tl, bl, tr)
// and then (bl, br, tr):
//
//   p0=tl ---- p2=tr           p2=tr
//   |        /                /   |
//   |     /                /      |
//   p1=bl               p0=bl --- p1=br
struct CTriangle {
  CellPoint p0, p1, p2;
};

// How a pass samples the source: the nearest pixel, or the weighted sum of the 5 by 5 taps
// around it through the bank's kernel of the position's phase.
enum class Filtering { nearest, kernel };
// How a pass stores a sample: unchanged, or clamped to 0..255 and then truncated toward zero
// (the sharpening finalize) or rounded to the nearest whole number, halves away from zero (the
// smooth finalize). A picture of 16 bits a channel, whose samples are on the byte scale in
// steps of 1/257, is stored in those steps instead: the ...ToDeepLevels rules take the sample
// times 257, clamp it to 0..65535, truncate or round it as the byte rules do, and divide by 257.
enum class Storing { asIs, truncateToBytes, roundToBytes, truncateToDeepLevels, roundToDeepLevels };
struct Sampling { Filtering filter = Filtering::nearest; Storing store = Storing::asIs; };
inline constexpr Sampling kLiveSampling{};   // nearest pixel, stored unchanged
inline constexpr Sampling kFinalizeSampling{Filtering::kernel, Storing::truncateToBytes};
// The smooth bank's finalize: its sums are estimates of the picture, so the nearest level is
// the closest byte; the sharpening finalize keeps its truncation.
inline constexpr Sampling kSmoothFinalizeSampling{Filtering::kernel, Storing::roundToBytes};
// The two finalizes for a picture of 16 bits a channel.
inline constexpr Sampling kDeepFinalizeSampling{Filtering::kernel, Storing::truncateToDeepLevels};
inline constexpr Sampling kDeepSmoothFinalizeSampling{Filtering::kernel, Storing::roundToDeepLevels};

// One cell of a pass: a quad, or one triangle of a cell cut in two.
struct CCellMapping {
  bool triangle = false;
  CQuad restQuad{}, currentQuad{};              // a quad cell
  CTriangle restTriangle{}, currentTriangle{};  // a triangle
};

class CResampleEngine {
 public:
  CResampleEngine();
  CResampleEngine(const CResampleEngine&) = delete;
  CResampleEngine& operator=(const CResampleEngine&) = delete;
  ~CResampleEngine();

  // Fills entry with nx by ny samples of the kernel's partial derivative of order
  // (derivX, derivY) (nested central differences of step `step`, X outermost) over the window
  // (x0, y0) .. (x1, y1), optionally rotated by angle about (cx, cy) and masked by an inscribed
  // ellipse, times scale; then scales the non-zero, positive and negative samples so that they
  // sum to sumAll, sumPos and sumNeg, in that order, skipping a target of exactly 0. Calls
  // betweenRows, when given, after each value of the first index (a window lets its messages
  // through there). False for a missing kernel, a size below 1 or a failed allocation.
  bool BuildKernel(image::CSamplePlane<double>& entry, KernelFunction kernel, const KernelParams& params,
                   int derivX, int derivY, double step, double x0, double y0, double x1, double y1,
                   double angle, double cx, double cy, double scale, int nx, int ny, double sumAll,
                   double sumPos, double sumNeg, bool ellipse, const std::function<void()>& betweenRows = {});

  // Builds the (2 phasesX + 1) by (2 phasesY + 1) bank of (2 tapsX + 1) by (2 tapsY + 1)
  // kernels, kernel [p][q] shifted by (p - phasesX) / (2 phasesX + 1) of a tap spacing along X
  // and likewise along Y. storage: negative keeps entryStorage, 0 or positive sets it. When a
  // bank of the same counts and storage exists its buffers are kept and refilled. False, with no
  // bank left, when an allocation fails or a tap count gives fewer than one tap. betweenRows is
  // handed to every BuildKernel. While the engine is Busy (called from the callback of one of
  // its passes or builds) the bank is in use: false, the bank untouched.
  bool BuildKernelBank(KernelFunction kernel, const KernelParams& params, int derivX, int derivY, double step,
                       double x0, double y0, double x1, double y1, double angle, double cx, double cy,
                       double scale, int newPhasesX, int newPhasesY, int newTapsX, int newTapsY, int storage,
                       double sumAll, double sumPos, double sumNeg, bool ellipse,
                       const std::function<void()>& betweenRows = {});

  // The same from a named description, for example kEditorKernelBank.
  bool BuildKernelBank(const CKernelBankSpec& spec, const std::function<void()>& betweenRows = {});

  void ReleaseBank();

  // Whether kernel sampling has a complete bank to read. Without one, MapQuad and MapTriangle
  // refuse to run with useKernel, and MapCells maps no cell with Filtering::kernel, so that
  // the caller can tell the user.
  bool CanFilter() const;

  // Fills every destination pixel inside the current quad TL, TR, BL, BR with the source sample
  // at the point of the rest quad TL', TR', BL', BR' with the same bilinear parameters (u, v).
  // With betweenColumns, calls it between two columns at most once per dispatchInterval (a
  // window lets its messages through there). False, touching nothing, when the quad's clamped
  // box is empty, a needed plane is missing, or useKernel is set without a bank.
  bool MapQuad(const image::CImageRecord& source, image::CImageRecord& destination, double restTLx,
               double restTLy, double restTRx, double restTRy, double restBLx, double restBLy, double restBRx,
               double restBRy, double tlx, double tly, double trx, double try_, double blx, double bly,
               double brx, double bry, const std::function<void()>& betweenColumns = {});
  bool MapQuad(const image::CImageRecord& source, image::CImageRecord& destination, const CQuad& rest,
               const CQuad& current, const std::function<void()>& betweenColumns = {});

  // Fills every destination pixel inside the current triangle P0, P1, P2 (edges included) with
  // the source sample at the point with the same barycentric coordinates in the rest triangle
  // P0', P1', P2'. Calls betweenColumns as MapQuad does. False, touching nothing, as for
  // MapQuad.
  bool MapTriangle(const image::CImageRecord& source, image::CImageRecord& destination, double rest0x,
                   double rest0y, double rest1x, double rest1y, double rest2x, double rest2y, double p0x,
                   double p0y, double p1x, double p1y, double p2x, double p2y,
                   const std::function<void()>& betweenColumns = {});
  bool MapTriangle(const image::CImageRecord& source, image::CImageRecord& destination, const CTriangle& rest,
                   const CTriangle& current, const std::function<void()>& betweenColumns = {});

  // Maps the cells, in their order, from source into destination, with exactly the results of
  // MapQuad and MapTriangle called for them one after another (a later cell overwrites what
  // an earlier one wrote) with the switches set as sampling says; sampling alone says how the
  // pass samples and stores, the switches are not read. The work is spread over the engine's
  // threads by columns of the destination, each column mapped by one thread in the cells' order. Without betweenSlices
  // the pass runs whole. With it the work runs in slices of about dispatchInterval; between two
  // slices, on the calling thread and with every worker at rest, betweenSlices is told the
  // fraction of the work done (a window shows it and lets its messages through there; the
  // engine is Busy meanwhile). When it answers false the pass stops there and MapCells returns
  // false, the destination partly written; true otherwise. The pass owns its cells: the list
  // the workers read lives exactly as long as the pass, whatever the callback does.
  bool MapCells(const image::CImageRecord& source, image::CImageRecord& destination, std::vector<CCellMapping> cells,
                Sampling sampling, const std::function<bool(double done)>& betweenSlices = {});
  // MapCells writing only the destination pixels inside [left..right] x [top..bottom]: each of
  // them gets what MapCells gives it, and no other pixel is touched (a view that shows part of
  // the picture maps only that part).
  bool MapCellsWithin(const image::CImageRecord& source, image::CImageRecord& destination,
                      std::vector<CCellMapping> cells, Sampling sampling, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const std::function<bool(double done)>& betweenSlices = {});

  // A pass or a bank build of this engine is under way, that is, its caller's callback is
  // running: what it reads (records, bank, scratch) must not be released or replaced.
  bool Busy() const { return busyDepth > 0; }

  // The threads MapCells spreads its work over, the calling one and the process's worker
  // threads: at least 1; 0 or less means one per hardware thread, the starting value.
  void SetThreadCount(int count);
  int ThreadCount() const { return threadCount; }

  // The sample values of the source at (sx, sy): three (red, green, blue) for a colour source,
  // one for a grey source; returns the count. Nearest pixel, or with useKernel the weighted sum
  // of the taps around the nearest pixel through the kernel of the position's phase, each tap
  // coordinate mirrored once at the image edges. With useKernel and no bank (CanFilter()
  // false) there is no sample: the result is 0.
  int SampleAt(const image::CImageRecord& source, double sx, double sy, double values[3]) const;

  // Stores the values of SampleAt at destination pixel (x, y), converting between the colour
  // and grey layouts with the source's weights; with clampToBytes each value is first clamped
  // to 0..255 and truncated to a whole number.
  void StoreSample(const image::CImageRecord& source, image::CImageRecord& destination, int32_t x, int32_t y,
                   const double values[3]) const;

  // The cell operations call back their caller at most once per dispatchInterval: often enough
  // that a window letting its messages through there stays responsive during a long finalize,
  // rarely enough that the trips through the event loop cost nothing to speak of. They count
  // the pixels they map and read dispatchClock only every few thousand of them; with a zero
  // interval they call back after every column (a single cell) or every cell (a pass).
  std::chrono::steady_clock::duration dispatchInterval = std::chrono::milliseconds(10);
  std::function<std::chrono::steady_clock::time_point()> dispatchClock = std::chrono::steady_clock::now;
  bool entryStorage = true;
  double phaseStepX = 0.0;
  double phaseStepY = 0.0;
  int phaseCountX = 0;
  int phaseCountY = 0;
  KernelParams kernelParams;
  int phasesX = -1;
  int phasesY = -1;
  int tapsX = -1;
  int tapsY = -1;
  // Kernel [p][q] for X phase p and Y phase q. The cell operations read a packed copy made by
  // BuildKernelBank, so kernels are changed by building the bank again, not in place.
  image::CSamplePlane<double>** bank = nullptr;
  // The sampling of the single-cell operations MapQuad, MapTriangle, SampleAt and StoreSample:
  // useKernel for Filtering::kernel, clampToBytes for Storing::truncateToBytes. MapCells takes
  // its sampling as an argument instead.
  bool useKernel = false;
  bool clampToBytes = false;

 private:
  friend class CCellSampler;
  friend class CCellCallScope;

  void PackBank();
  // The sampling the switches stand for.
  Sampling SwitchSampling() const {
    return {useKernel ? Filtering::kernel : Filtering::nearest,
            clampToBytes ? Storing::truncateToBytes : Storing::asIs};
  }
  // SampleAt and StoreSample with the filtering and storing given rather than the switches'.
  int SampleWith(const image::CImageRecord& source, double sx, double sy, double values[3], Filtering filter) const;
  void StoreWith(const image::CImageRecord& source, image::CImageRecord& destination, int32_t x, int32_t y,
                 const double values[3], Storing store) const;
  // One plane's sample at (sx, sy) by SampleAt's rules; with a kernel, CanFilter() must hold.
  double PlaneSampleAt(const float* const* plane, int64_t width, int64_t height, double sx, double sy,
                       Filtering filter) const;
  // Counts the pixels of a column just mapped and calls betweenColumns when the interval since
  // the last call has passed.
  void DispatchIfDue(int64_t pixels, const std::function<void()>& betweenColumns);

  struct CScratch;
  // The cell operations on the columns fromX .. toX of their box only, with the given sampling
  // and scratch; calling betweenColumns (when not null) as MapQuad says. True when columns of
  // the box were mapped.
  bool MapQuadPart(const image::CImageRecord& source, image::CImageRecord& destination, const CQuad& rest,
                   const CQuad& current, Sampling sampling, CScratch& scratch, int32_t fromX, int32_t toX,
                   int32_t fromY, int32_t toY, const std::function<void()>* betweenColumns);
  bool MapTrianglePart(const image::CImageRecord& source, image::CImageRecord& destination,
                       const CTriangle& rest, const CTriangle& current, Sampling sampling, CScratch& scratch,
                       int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                       const std::function<void()>* betweenColumns);
  // Counts the engine Busy while the caller's callback may run (when one is given).
  struct CBusyScope {
    CBusyScope(CResampleEngine& engine, bool counted) : engine(engine), counted(counted) {
      if (counted) ++engine.busyDepth;
    }
    ~CBusyScope() {
      if (counted) --engine.busyDepth;
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;
    CResampleEngine& engine;
    const bool counted;
  };
  std::chrono::steady_clock::time_point ReadClock();

  // The bank's 5 by 5 kernels packed one after another ([p][q][m][n]) for the column paths,
  // refreshed whenever the bank is built; empty for other tap counts.
  std::vector<double> packedBank;
  // Scratch of the cell operations, kept between calls so that a pass allocates once. A cell
  // operation started from a message handler while another runs gets its own.
  struct CScratch {
    std::vector<double> tile;
    std::vector<double> columnX;
    std::vector<double> columnY;
    std::vector<uint8_t> columnInside;
    std::vector<int32_t> missedRows;
    std::vector<KernelTaps> pendingTaps;

    // Sizes the per-column position and inside buffers for a box of this many rows, and up to
    // the next multiple of four, where the wide loops write their last group whole.
    void SizeColumns(int32_t rows) {
      const size_t padded = (size_t(rows) + 3) / 4 * 4;
      columnX.resize(padded);
      columnY.resize(padded);
      columnInside.resize(padded);
    }
  };
  CScratch scratch;
  int runningCalls = 0;
  int busyDepth = 0;
  int threadCount = 0;
  std::vector<CScratch> workerScratch;
  // The worker threads read the clock too; a stand-in clock need not be safe for that.
  std::mutex clockMutex;
  int64_t pixelsSinceClockRead = 0;
  std::chrono::steady_clock::time_point lastDispatch{};
};

}  // namespace warp
