// The pull that keeps the picture under the pointer: with the setting on, the picture point
// pressed is shown under the pointer after the drag, in every cell mode and at every zoom;
// without it, the Gaussian falloff leaves the point behind.

#include <cstdlib>
#include <string>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;
using deform::CellMode;

// Every pixel's colour says where it lies, so that a shown pixel tells which pixel of the
// picture it came from.
Rgb WhereColour(int x, int y) { return {x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)}; }
void WhereOf(const image::CImageRecord& picture, int x, int y, int& fromX, int& fromY) {
  const int r = int(picture.red.data[x][y]), g = int(picture.green.data[x][y]), b = int(picture.blue.data[x][y]);
  fromX = ((b >> 4) << 8) | r;
  fromY = ((b & 15) << 8) | g;
}

struct FollowCase {
  const char* name;
  CellMode mode;
  unsigned zoom;
  bool follow;
};

class FollowPointer : public EditorTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowPointer, ThePressedPointEndsUnderThePointerOnlyWithTheSetting) {
  const FollowCase& c = GetParam();
  lastPath = scratch + "/where.bmp";
  WriteBmp(lastPath, 600, 400, WhereColour);
  LoadFile(lastPath);
  Command(c.zoom);
  if (c.mode == CellMode::triangle) ClickToolButton(ID_TRIANGLE_MODE);
  if (c.mode == CellMode::smooth) ClickToolButton(ID_SMOOTH_MODE);
  if (c.follow) ClickToolButton(ID_FOLLOW_POINTER);
  ASSERT_EQ(window->settings.followPointer, c.follow);
  ASSERT_EQ(ButtonChecked(ID_FOLLOW_POINTER), c.follow);
  // A local pull, so that the nodes around the pressed point carry clearly less than the whole,
  // and a short one, so that no cell turns inside out.
  window->settings.localness = 0.0015;

  const QPoint press = ClientOf(297, 203), to = press + QPoint(8, -5);
  int pressedX = 0, pressedY = 0, underX = 0, underY = 0;
  ASSERT_TRUE(window->ScreenToImage(window->sourceRect, window->screenRect, press.x(), press.y(), pressedX, pressedY));
  RightDrag(press, to, 3);
  ASSERT_TRUE(window->ScreenToImage(window->sourceRect, window->screenRect, to.x(), to.y(), underX, underY));
  int fromX = 0, fromY = 0;
  WhereOf(window->displayImage, underX, underY, fromX, fromY);
  const int missX = std::abs(fromX - pressedX), missY = std::abs(fromY - pressedY);
  if (c.follow) {
    EXPECT_LE(missX, 1) << "shown " << fromX << "," << fromY << " pressed " << pressedX << "," << pressedY;
    EXPECT_LE(missY, 1) << "shown " << fromX << "," << fromY << " pressed " << pressedX << "," << pressedY;
  } else {
    EXPECT_GT(missX + missY, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndZooms, FollowPointer,
    ::testing::Values(FollowCase{"QuadFit", CellMode::quad, ID_FIT_TO_WINDOW, true},
                      FollowCase{"QuadOneToOne", CellMode::quad, ID_ZOOM_1X, true},
                      FollowCase{"TriangleFit", CellMode::triangle, ID_FIT_TO_WINDOW, true},
                      FollowCase{"TriangleOneToOne", CellMode::triangle, ID_ZOOM_1X, true},
                      FollowCase{"SmoothFit", CellMode::smooth, ID_FIT_TO_WINDOW, true},
                      FollowCase{"SmoothOneToOne", CellMode::smooth, ID_ZOOM_1X, true},
                      FollowCase{"PlainPullFit", CellMode::quad, ID_FIT_TO_WINDOW, false},
                      FollowCase{"PlainPullOneToOne", CellMode::quad, ID_ZOOM_1X, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The toolbar's toggle and the dialog's check box are one setting, kept between runs.
TEST_F(EditorTest, FollowingThePointerIsKeptAndMeasuresTheReachInImagePixels) {
  LoadPattern(200, 100);
  ClickToolButton(ID_FOLLOW_POINTER);
  EXPECT_EQ(services.settings[editor::kFollowPointerSetting], "true");
  EXPECT_TRUE(window->PullInImagePixels());
  editor::CWarpEditorDlg nextRun(nullptr);
  EXPECT_TRUE(nextRun.settings.followPointer);
  ClickToolButton(ID_FOLLOW_POINTER);
  EXPECT_EQ(services.settings[editor::kFollowPointerSetting], "false");
  EXPECT_FALSE(window->PullInImagePixels());
}

}  // namespace
}  // namespace editortest
