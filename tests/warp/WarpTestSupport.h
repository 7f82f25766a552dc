#pragma once
// Small records and a filtering engine shared by the warp tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"

namespace warp::testing {

// An engine with the editor's bank: 49 by 49 kernels of 5 by 5 taps.
bool BuildEditorBank(CResampleEngine& engine);

// The sampling a pass of cells takes to match the engine's single-cell operations under its
// switches: useKernel filters through the bank, clampToBytes truncates to bytes.
Sampling SwitchSampling(const CResampleEngine& engine);

// One engine with a bank built from spec for a whole suite: the kernels are only read.
template <const CKernelBankSpec& spec>
class CBankSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = new CResampleEngine;
    built = engine->BuildKernelBank(spec);
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  // Tap (dx, dy) of kernel [p][q] of a bank of 5 by 5 taps.
  static double Tap(int p, int q, int dx, int dy) { return engine->bank[p][q].data[dx + 2][dy + 2]; }

  static inline CResampleEngine* engine = nullptr;
  static inline bool built = false;
};

// A colour record whose samples are value(x, y, channel).
void Fill(image::CImageRecord& record, const std::function<float(int32_t, int32_t, int)>& value);

// A pattern with distinct values per pixel and channel, whole numbers 0..255.
float Pattern(int32_t x, int32_t y, int channel);

// Every sample of the two records' planes, opacity included, is bitwise equal (the first
// difference is reported); opacity in one record only is a difference.
::testing::AssertionResult SamePlanes(const image::CImageRecord& a, const image::CImageRecord& b);

// The two planes have the same extents and bitwise equal samples.
::testing::AssertionResult SamePlane(const image::CSamplePlane<float>& a, const image::CSamplePlane<float>& b);

using Pixel = std::pair<int32_t, int32_t>;

// What a destination record holds before a mapping, so that the pixels it wrote show.
constexpr float untouched = -1.0f;

// A patterned source, an untouched destination of the same size and an engine that pumps no
// messages, for the mapping tests.
class CMapFixture : public ::testing::Test {
 protected:
  CMapFixture(int32_t width, int32_t height);
  // Pixels written (any channel changed from the untouched marker).
  std::set<Pixel> Written() const;

  CResampleEngine engine;
  image::CImageRecord source;
  image::CImageRecord destination;
};

}  // namespace warp::testing
