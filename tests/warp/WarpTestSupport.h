#pragma once
// Small records and a filtering engine shared by the warp tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"

namespace warp::testing {

// An engine with the editor's bank: 49 by 49 kernels of 5 by 5 taps.
bool BuildEditorBank(CResampleEngine& engine);

// A colour record whose samples are value(x, y, channel).
void Fill(image::CImageRecord& record, const std::function<float(int32_t, int32_t, int)>& value);

// A pattern with distinct values per pixel and channel, whole numbers 0..255.
float Pattern(int32_t x, int32_t y, int channel);

// Every sample of the two records' planes is bitwise equal (the first difference is reported).
::testing::AssertionResult SamePlanes(const image::CImageRecord& a, const image::CImageRecord& b);

}  // namespace warp::testing
