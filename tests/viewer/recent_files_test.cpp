// The list behind File/Open Recent.

#include <gtest/gtest.h>

#include "viewer/RecentFiles.h"

namespace {

using viewer::CRecentFiles;
using Paths = std::vector<std::string>;

// One parameter row. The name becomes the test's suffix through the lambda at the end of the
// instantiation. The paths are added in the order given, and the expected list is read back in the
// order shown.
struct RecentCase {
  const char* name;
  Paths added;  // oldest first
  Paths shown;  // most recent first
};

class RecentFiles : public ::testing::TestWithParam<RecentCase> {};

// Each case is checked twice: once in memory, and once after a Joined/Split round trip into a
// fresh object. The saved form must therefore keep the order, the single copy of each path and the
// limit of ten.
TEST_P(RecentFiles, ShowTheMostRecentFirstEachOnceAndAtMostTen) {
  CRecentFiles recent;
  for (const std::string& path : GetParam().added) recent.Add(path);
  EXPECT_EQ(recent.Paths(), GetParam().shown);
  // The next run reads back the same list.
  CRecentFiles nextRun;
  nextRun.Split(recent.Joined());
  EXPECT_EQ(nextRun.Paths(), GetParam().shown);
}

// Counts down from `from` to `to`, both included. Numbered(10, 1) gives /p/10.jpg first and
// /p/1.jpg last. It is empty when from < to.
Paths Numbered(int from, int to) {
  Paths paths;
  for (int k = from; k >= to; --k) paths.push_back("/p/" + std::to_string(k) + ".jpg");
  return paths;
}

// Ascending(1, 10) reverses Numbered(10, 1), giving /p/1.jpg … /p/10.jpg as an oldest-first add
// order.
Paths Ascending(int from, int to) {
  Paths paths = Numbered(to, from);
  return Paths(paths.rbegin(), paths.rend());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RecentFiles,
    ::testing::Values(RecentCase{"none", {}, {}}, RecentCase{"one", {"/a.png"}, {"/a.png"}},
                      RecentCase{"newestFirst", {"/a.png", "/b.png", "/c.png"}, {"/c.png", "/b.png", "/a.png"}},
                      RecentCase{"reopenedMovesToTheTop", {"/a.png", "/b.png", "/c.png", "/a.png"},
                                 {"/a.png", "/c.png", "/b.png"}},
                      RecentCase{"sameFileTwiceInARow", {"/a.png", "/a.png"}, {"/a.png"}},
                      RecentCase{"tenKept", Ascending(1, 10), Numbered(10, 1)},
                      RecentCase{"eleventhDropsTheOldest", Ascending(1, 11), Numbered(11, 2)},
                      RecentCase{"oldestReopenedComesBack", [] {
                                   // Eleven adds push /p/1.jpg out. Adding it again brings it back
                                   // to the top.
                                   Paths p = Ascending(1, 11);
                                   p.push_back("/p/1.jpg");
                                   return p;
                                 }(),
                                 [] {
                                   // The ten kept are /p/1.jpg followed by the nine of
                                   // Numbered(11, 3), so /p/2.jpg is now the one dropped.
                                   Paths p = Numbered(11, 3);
                                   p.insert(p.begin(), "/p/1.jpg");
                                   return p;
                                 }()},
                      RecentCase{"emptyPathIgnored", {"/a.png", ""}, {"/a.png"}}),
    [](const ::testing::TestParamInfo<RecentCase>& info) { return std::string(info.param.name); });

TEST(RecentFilesSetting, BlankLinesAndRepeatsInAKeptListAreLeftOut) {
  CRecentFiles recent;
  // The blank line is skipped, and the second /b.png is dropped while the first keeps its place at
  // the top.
  recent.Split("/b.png\n\n/a.png\n/b.png\n");
  EXPECT_EQ(recent.Paths(), (Paths{"/b.png", "/a.png"}));
  // Split replaces the list rather than adding to it, so an empty text leaves no paths.
  recent.Split("");
  EXPECT_TRUE(recent.Paths().empty());
}

}  // namespace
