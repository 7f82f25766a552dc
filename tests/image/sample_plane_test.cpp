/*
 * These tests check CSamplePlane, a grid of samples indexed data[x][y] through one pointer per x,
 * and the free functions that build and free bare grids and grids of planes. Resize to the same
 * extents keeps the samples; any other extents give zeroed samples; extents below 1 change
 * nothing; and a failed allocation leaves the plane empty. Planes of at least kHugePageBytes get
 * mapped pages that start on a huge-page boundary and are unmapped whole on Release.
 * FailAllocationAfter(n) makes the n-th allocation from then on fail, and 0 turns the injection
 * off, which lets the tests walk through every allocation step.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "image/SamplePlane.h"
#include "platform/PageMemory.h"

namespace image {
namespace {

// Every test starts and ends without injected allocation failures.
class SamplePlaneTest : public ::testing::Test {
 protected:
  // An ASSERT that fails returns before a test turns the injection off, so TearDown turns it off
  // too.
  void TearDown() override { FailAllocationAfter(0); }
};

template <typename T>
void FillPattern(CSamplePlane<T>& plane) {
  for (int32_t x = 0; x < plane.sizeX; ++x)
    for (int32_t y = 0; y < plane.sizeY; ++y) plane.data[x][y] = T(1 + 10 * x + y);
}

template <typename T>
bool HoldsPattern(const CSamplePlane<T>& plane) {
  for (int32_t x = 0; x < plane.sizeX; ++x)
    for (int32_t y = 0; y < plane.sizeY; ++y)
      if (plane.data[x][y] != T(1 + 10 * x + y)) return false;
  return true;
}

// Takes a bare pointer grid and its extents, so the same check works for planes and for grids from
// AllocGrid.
template <typename T>
bool AllZero(T** grid, int32_t sizeX, int32_t sizeY) {
  for (int32_t x = 0; x < sizeX; ++x)
    for (int32_t y = 0; y < sizeY; ++y)
      if (grid[x][y] != T(0)) return false;
  return true;
}

template <typename T>
void CheckResizeKeepsOrClears() {
  CSamplePlane<T> plane;
  ASSERT_TRUE(plane.Resize(4, 3));
  FillPattern(plane);
  T** before = plane.data;
  ASSERT_TRUE(plane.Resize(4, 3));
  // Same extents keep the same storage, not a fresh copy.
  EXPECT_EQ(plane.data, before);
  EXPECT_TRUE(HoldsPattern(plane));

  struct Case {
    int32_t sizeX, sizeY;
  };
  // The cases change only X, only Y, grow X, and shrink both to 1; each starts from a freshly
  // filled plane.
  for (const Case c : {Case{3, 4}, Case{4, 2}, Case{5, 3}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.sizeX << " by " << c.sizeY);
    FillPattern(plane);
    ASSERT_TRUE(plane.Resize(c.sizeX, c.sizeY));
    EXPECT_EQ(plane.sizeX, c.sizeX);
    EXPECT_EQ(plane.sizeY, c.sizeY);
    EXPECT_TRUE(AllZero(plane.data, c.sizeX, c.sizeY));
  }
}

TEST_F(SamplePlaneTest, NewPlaneIsEmpty) {
  CSamplePlane<float> plane;
  EXPECT_EQ(plane.sizeX, 0);
  EXPECT_EQ(plane.sizeY, 0);
  EXPECT_EQ(plane.data, nullptr);
}

TEST_F(SamplePlaneTest, ResizeToSameExtentsKeepsSamplesAndToOthersClears) {
  CheckResizeKeepsOrClears<float>();
  CheckResizeKeepsOrClears<double>();
}

TEST_F(SamplePlaneTest, ResizeWithExtentBelowOneLeavesPlaneAsItWas) {
  CSamplePlane<float> plane;
  ASSERT_TRUE(plane.Resize(3, 2));
  FillPattern(plane);
  float** before = plane.data;
  struct Case {
    int32_t sizeX, sizeY;
  };
  for (const Case c : {Case{0, 2}, Case{3, 0}, Case{-1, 2}, Case{3, -5}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sizeX << " by " << c.sizeY);
    // Any extent below 1 is refused, whatever the other extent is.
    EXPECT_FALSE(plane.Resize(c.sizeX, c.sizeY));
    EXPECT_EQ(plane.data, before);
    EXPECT_EQ(plane.sizeX, 3);
    EXPECT_EQ(plane.sizeY, 2);
    EXPECT_TRUE(HoldsPattern(plane));
  }
  CSamplePlane<float> empty;
  EXPECT_FALSE(empty.Resize(0, 4));
  EXPECT_EQ(empty.data, nullptr);
}

TEST_F(SamplePlaneTest, ReleaseFreesStorageAndZeroesExtents) {
  CSamplePlane<double> plane;
  ASSERT_TRUE(plane.Resize(5, 2));
  plane.Release();
  EXPECT_EQ(plane.data, nullptr);
  EXPECT_EQ(plane.sizeX, 0);
  EXPECT_EQ(plane.sizeY, 0);

  // An empty plane with stale extents only has its extents set to 0.
  plane.sizeX = 7;
  plane.sizeY = 9;
  plane.Release();
  EXPECT_EQ(plane.data, nullptr);
  EXPECT_EQ(plane.sizeX, 0);
  EXPECT_EQ(plane.sizeY, 0);
}

// Extents whose samples come from the heap, and extents whose samples are mapped pages.
struct Extents {
  int32_t sizeX, sizeY;
};
constexpr Extents kHeapPlane{3, 5}, kMappedPlane{1024, 600};
// 1024 * 600 * 4 = 2,457,600 bytes of float samples; the assert keeps this plane at or above the
// huge-page size that sends it to mapped pages.
static_assert(size_t(kMappedPlane.sizeX) * kMappedPlane.sizeY * sizeof(float) >= platform::kHugePageBytes);

// A plane allocates the pointer array, then the block of samples: two allocations.
TEST_F(SamplePlaneTest, FailedResizeLeavesNothingAllocated) {
  for (const Extents e : {kHeapPlane, kMappedPlane}) {
    for (int failing = 1; failing <= 2; ++failing) {
      SCOPED_TRACE(testing::Message() << e.sizeX << " by " << e.sizeY << ", allocation " << failing << " fails");
      CSamplePlane<float> plane;
      ASSERT_TRUE(plane.Resize(2, 2));
      // Failure 1 hits the pointer array and failure 2 the sample block. In both cases the plane
      // ends empty: the old 2 by 2 storage is gone as well.
      FailAllocationAfter(failing);
      EXPECT_FALSE(plane.Resize(e.sizeX, e.sizeY));
      // Turned off at once, so the checks that follow run without injected failures.
      FailAllocationAfter(0);
      EXPECT_EQ(plane.data, nullptr);
      EXPECT_EQ(plane.sizeX, 0);
      EXPECT_EQ(plane.sizeY, 0);
    }
    CSamplePlane<float> plane;
    // Failing only the third allocation lets the two a plane needs succeed, for heap and mapped
    // planes alike.
    FailAllocationAfter(3);
    EXPECT_TRUE(plane.Resize(e.sizeX, e.sizeY));
    FailAllocationAfter(0);
  }
}

// Whether the page at address is mapped; a page given back reads as not mapped.
bool Mapped(const void* address) {
  unsigned char resident;
  // mincore needs a page-aligned address, so the address is rounded down to the start of its page.
  const uintptr_t page = uintptr_t(address) & ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
  // mincore returns 0 for a mapped page and fails for an address that is not mapped.
  return ::mincore(reinterpret_cast<void*>(page), 1, &resident) == 0;
}

TEST_F(SamplePlaneTest, APhotoSizedPlaneLiesOnAHugePageBoundaryAndIsGivenBackWhole) {
  CSamplePlane<float> plane;
  ASSERT_TRUE(plane.Resize(kMappedPlane.sizeX, kMappedPlane.sizeY));
  // The first sample starts exactly on a huge-page boundary.
  EXPECT_EQ(uintptr_t(plane.data[0]) % platform::kHugePageBytes, 0u);
  EXPECT_TRUE(AllZero(plane.data, plane.sizeX, plane.sizeY));
  FillPattern(plane);
  EXPECT_TRUE(HoldsPattern(plane));
  ASSERT_TRUE(plane.Resize(kMappedPlane.sizeX, kMappedPlane.sizeY));
  EXPECT_TRUE(HoldsPattern(plane));
  // Other extents, mapped or from the heap, start from zero.
  for (const Extents e : {Extents{kMappedPlane.sizeX, kMappedPlane.sizeY + 1}, kHeapPlane, kMappedPlane}) {
    SCOPED_TRACE(testing::Message() << e.sizeX << " by " << e.sizeY);
    FillPattern(plane);
    ASSERT_TRUE(plane.Resize(e.sizeX, e.sizeY));
    EXPECT_TRUE(AllZero(plane.data, e.sizeX, e.sizeY));
  }
  // Taken after the last Resize, which gave mapped extents, so Release has mapped pages to give
  // back.
  const float* first = &plane.data[0][0];
  const float* last = &plane.data[plane.sizeX - 1][plane.sizeY - 1];
  plane.Release();
  EXPECT_FALSE(Mapped(first));
  // Both ends unmapped shows that the whole range went back, not just its first page.
  EXPECT_FALSE(Mapped(last));
}

TEST_F(SamplePlaneTest, AllocGridBuildsZeroColumnsAndRefusesANonEmptyGrid) {
  float** grid = nullptr;
  ASSERT_TRUE(AllocGrid(grid, 3, 4));
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(AllZero(grid, 3, 4));
  grid[2][3] = 7.0f;
  float** before = grid;
  float* column = grid[2];
  // A grid that is not null is refused and left exactly as it was, samples included.
  EXPECT_FALSE(AllocGrid(grid, 5, 5));
  EXPECT_EQ(grid, before);
  EXPECT_EQ(grid[2], column);
  EXPECT_EQ(grid[2][3], 7.0f);
  // FreeGrid takes the extents it was built with and sets the pointer to null.
  EXPECT_TRUE(FreeGrid(grid, 3, 4));
  EXPECT_EQ(grid, nullptr);

  double** kernel = nullptr;
  ASSERT_TRUE(AllocGrid(kernel, 5, 5));
  EXPECT_TRUE(AllZero(kernel, 5, 5));
  EXPECT_TRUE(FreeGrid(kernel, 5, 5));
  EXPECT_EQ(kernel, nullptr);
}

TEST_F(SamplePlaneTest, FreeGridLeavesAnEmptyGridAlone) {
  double** grid = nullptr;
  EXPECT_TRUE(FreeGrid(grid, 4, 4));
  EXPECT_EQ(grid, nullptr);
}

TEST_F(SamplePlaneTest, FailedAllocGridLeavesGridEmpty) {
  for (int failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    double** grid = nullptr;
    FailAllocationAfter(failing);
    EXPECT_FALSE(AllocGrid(grid, 2, 6));
    FailAllocationAfter(0);
    EXPECT_EQ(grid, nullptr);
  }
}

TEST_F(SamplePlaneTest, AllocPlaneGridRefusesNonEmptyGridAndExtentsBelowOne) {
  for (const bool construct : {true, false}) {
    SCOPED_TRACE(construct ? "constructed" : "zero-filled");
    CSamplePlane<double>** grid = nullptr;
    // Every refusal here leaves the grid null.
    EXPECT_FALSE(AllocPlaneGrid(grid, 0, 3, construct));
    EXPECT_FALSE(AllocPlaneGrid(grid, 3, 0, construct));
    EXPECT_FALSE(AllocPlaneGrid(grid, -2, 3, construct));
    EXPECT_EQ(grid, nullptr);
    ASSERT_TRUE(AllocPlaneGrid(grid, 2, 3, construct));
    CSamplePlane<double>** before = grid;
    // A grid that already exists is refused, whatever the extents.
    EXPECT_FALSE(AllocPlaneGrid(grid, 4, 4, construct));
    EXPECT_EQ(grid, before);
    EXPECT_TRUE(FreePlaneGrid(grid, construct));
    EXPECT_EQ(grid, nullptr);
  }
}

TEST_F(SamplePlaneTest, AllocPlaneGridGivesEmptyPlanesInEitherMode) {
  for (const bool construct : {true, false}) {
    SCOPED_TRACE(construct ? "constructed" : "zero-filled");
    CSamplePlane<double>** grid = nullptr;
    // Either mode gives empty planes: constructed ones, or ones whose bytes are zero.
    ASSERT_TRUE(AllocPlaneGrid(grid, 3, 2, construct));
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(grid[x][y].sizeX, 0);
        EXPECT_EQ(grid[x][y].sizeY, 0);
        EXPECT_EQ(grid[x][y].data, nullptr);
      }
    }
    // The pointer block may be bigger than the three slots asked for; every slot past them must be
    // null.
    const size_t slots = BlockSize(grid) / sizeof(CSamplePlane<double>*);
    for (size_t x = 3; x < slots; ++x) EXPECT_EQ(grid[x], nullptr);
    EXPECT_TRUE(FreePlaneGrid(grid, construct));
  }
}

TEST_F(SamplePlaneTest, FreePlaneGridReleasesConstructedPlanesWithStorage) {
  CSamplePlane<double>** grid = nullptr;
  ASSERT_TRUE(AllocPlaneGrid(grid, 2, 2, true));
  ASSERT_TRUE(grid[0][0].Resize(5, 5));
  ASSERT_TRUE(grid[1][1].Resize(3, 1));
  EXPECT_TRUE(FreePlaneGrid(grid, true));  // the leak checker sees any kernel left behind
  EXPECT_EQ(grid, nullptr);
}

TEST_F(SamplePlaneTest, FreePlaneGridOnEmptyGridIsTrue) {
  CSamplePlane<double>** grid = nullptr;
  EXPECT_TRUE(FreePlaneGrid(grid, true));
  EXPECT_TRUE(FreePlaneGrid(grid, false));
  EXPECT_EQ(grid, nullptr);
}

// Pointer array, then one column per x: a 3-column grid makes four allocations in either mode.
TEST_F(SamplePlaneTest, FailedAllocPlaneGridFreesTheColumnsBuiltSoFar) {
  for (const bool construct : {true, false}) {
    // Failure 4 hits the last column after two columns were built, and those two must be freed
    // again.
    for (int failing = 1; failing <= 4; ++failing) {
      SCOPED_TRACE(testing::Message() << (construct ? "constructed" : "zero-filled") << ", allocation "
                                      << failing << " fails");
      CSamplePlane<double>** grid = nullptr;
      FailAllocationAfter(failing);
      EXPECT_FALSE(AllocPlaneGrid(grid, 3, 4, construct));
      FailAllocationAfter(0);
      EXPECT_EQ(grid, nullptr);
    }
  }
}

}  // namespace
}  // namespace image
