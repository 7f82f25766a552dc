// Undo, Reset Image and the backups behind them.

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

TEST_F(EditorTest, UndoExchangesWithTheLastPressAndASecondUndoRestores) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 0));
  const Snapshot first(window->displayImage);
  RightDrag(press, press + QPoint(0, 8));
  const Snapshot second(window->displayImage);
  const double x = Node(16, 16).x, y = Node(16, 16).y;

  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, first.picture));
  EXPECT_FALSE(Node(16, 16).moved);
  EXPECT_NE(Node(16, 16).y, y);
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, second.picture));
  EXPECT_DOUBLE_EQ(Node(16, 16).x, x);
  EXPECT_DOUBLE_EQ(Node(16, 16).y, y);
  // The screen bitmap was rendered again from the restored picture.
  EXPECT_NE(window->displayImage.raster.bitmap, nullptr);
  EXPECT_TRUE(ButtonEnabled(ID_UNDO));
}

TEST_F(EditorTest, UndoAfterALoadRefusedAsTooSmallDoesNothing) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 0));
  const Snapshot kept(window->undoImage);
  LoadPattern(39, 400);
  ASSERT_FALSE(window->displayImage.valid);
  ASSERT_TRUE(ButtonEnabled(ID_UNDO));
  Command(ID_UNDO);
  EXPECT_FALSE(window->displayImage.valid);
  EXPECT_EQ(window->displayImage.red.data, nullptr);
  EXPECT_TRUE(SamePicture(window->undoImage, kept.picture));
}

TEST_F(EditorTest, ResetRestoresTheSourceLaysTheLatticeFlatAndKeepsResetEnabled) {
  LoadPattern(200, 100);
  KeyPress(Qt::Key_Down);
  KeyRelease(Qt::Key_Down);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 6));
  Command(ID_RESET_IMAGE);
  EXPECT_TRUE(SamePicture(window->displayImage, window->sourceImage));
  EXPECT_FALSE(window->modified);
  EXPECT_DOUBLE_EQ(Node(16, 16).y, Node(16, 16).restY);
  EXPECT_DOUBLE_EQ(Node(1, 1).y, 21.0);
  EXPECT_TRUE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_FALSE(ButtonEnabled(ID_UNDO));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
}

TEST_F(EditorTest, ACancelledLoadMakesTheShownPictureTheNewStart) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 6));
  const Snapshot deformed(window->displayImage);
  services.QueueDialogAnswer(std::nullopt);
  Command(ID_FILE_LOAD);
  EXPECT_TRUE(SamePicture(window->sourceImage, deformed.picture));
  EXPECT_FALSE(window->modified);
  EXPECT_FALSE(window->finalized);
  EXPECT_FALSE(ButtonEnabled(ID_RESET_IMAGE));
  // The deformation is in no file yet.
  EXPECT_TRUE(window->UnsavedWork());
}

}  // namespace
}  // namespace editortest
