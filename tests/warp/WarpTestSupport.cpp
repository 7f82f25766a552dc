/*
 * Helpers shared by the warp tests: they build the editor's kernel bank, turn an engine's switches
 * into a Sampling, fill records from a per-pixel function, compare planes bitwise, and set up a
 * patterned source beside a destination filled with the untouched marker. Written then lists the
 * pixels a mapping changed. Planes are indexed data[x][y], column first, throughout.
 */
#include <gtest/gtest.h>

#include "WarpTestSupport.h"

#include <cstring>

namespace warp::testing {

bool BuildEditorBank(CResampleEngine& engine) { return engine.BuildKernelBank(kEditorKernelBank); }

Sampling SwitchSampling(const CResampleEngine& engine) {
  // The two switches are independent: useKernel alone picks the filtering, clampToBytes alone
  // picks the storing, so all four combinations can come out.
  return {engine.useKernel ? Filtering::kernel : Filtering::nearest,
          engine.clampToBytes ? Storing::truncateToBytes : Storing::asIs};
}

void Fill(image::CImageRecord& record, const std::function<float(int32_t, int32_t, int)>& value) {
  image::CSamplePlane<float>* planes[3] = {&record.red, &record.green, &record.blue};
  for (int c = 0; c < 3; ++c) {
    // Only the three colour planes are filled; grey and alpha are left as the record was
    // constructed.
    for (int32_t x = 0; x < record.width; ++x)
      for (int32_t y = 0; y < record.height; ++y) planes[c]->data[x][y] = value(x, y, c);
  }
}

// For example, (1, 2, 0) gives 37 + 202 = 239, and (2, 2, 0) gives 276 % 256 = 20. Fill passes
// only non-negative coordinates, so the result stays in 0..255.
float Pattern(int32_t x, int32_t y, int channel) { return float((x * 37 + y * 101 + channel * 71) % 256); }

::testing::AssertionResult SamePlane(const image::CSamplePlane<float>& a, const image::CSamplePlane<float>& b) {
  if (a.sizeX != b.sizeX || a.sizeY != b.sizeY) return ::testing::AssertionFailure() << "planes differ in size";
  for (int32_t x = 0; x < a.sizeX; ++x) {
    for (int32_t y = 0; y < a.sizeY; ++y) {
      const float va = a.data[x][y], vb = b.data[x][y];
      // memcmp compares bits, not values, so +0 and -0 count as different and two NaNs with the
      // same bits count as equal, unlike ==.
      if (std::memcmp(&va, &vb, sizeof va) != 0)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << va << " against " << vb;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePlanes(const image::CImageRecord& a, const image::CImageRecord& b) {
  if (a.width != b.width || a.height != b.height || a.colour != b.colour)
    return ::testing::AssertionFailure() << "records differ in size or layout";
  if (a.HasAlpha() != b.HasAlpha()) return ::testing::AssertionFailure() << "opacity in one record only";
  const image::CSamplePlane<float>* planesA[5] = {&a.red, &a.green, &a.blue, &a.grey, &a.alpha};
  const image::CSamplePlane<float>* planesB[5] = {&b.red, &b.green, &b.blue, &b.grey, &b.alpha};
  for (int c = 0; c < 5; ++c) {
    // A plane with no data in either record is skipped. Differing opacity was already rejected
    // above, so a skip here never hides an alpha present on one side only.
    if (!planesA[c]->data || !planesB[c]->data) continue;
    // The plane number follows the arrays above: 0 red, 1 green, 2 blue, 3 grey, 4 alpha.
    if (auto same = SamePlane(*planesA[c], *planesB[c]); !same) return same << " in plane " << c;
  }
  return ::testing::AssertionSuccess();
}

CMapFixture::CMapFixture(int32_t width, int32_t height)
    : source(true, width, height), destination(true, width, height) {
  Fill(source, Pattern);
  // Every destination sample starts at the marker, so any sample a mapping writes with a pattern
  // value (0..255) stands out.
  Fill(destination, [](int32_t, int32_t, int) { return untouched; });
}

std::set<Pixel> CMapFixture::Written() const {
  std::set<Pixel> written;
  for (int32_t x = 0; x < destination.width; ++x)
    for (int32_t y = 0; y < destination.height; ++y)
      if (destination.red.data[x][y] != untouched) written.insert({x, y});
  return written;
}

}  // namespace warp::testing
