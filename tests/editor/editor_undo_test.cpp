// Undo, Reset Image and the backups behind them.

#include <QImage>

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

// The arrow key discards the deformation and lays the lattice flat while Undo stays enabled;
// Undo then shows the picture from before the last drag, over the flat lattice.
TEST_F(EditorTest, UndoAfterAnArrowMoveShowsThePictureBeforeTheDragOverAFlatLattice) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 6));
  const Snapshot first(window->displayImage);
  RightDrag(press, press + QPoint(-6, 4));
  KeyPress(Qt::Key_Right);
  KeyRelease(Qt::Key_Right);
  ASSERT_TRUE(ButtonEnabled(ID_UNDO));
  ASSERT_FALSE(window->modified);
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, first.picture));
  window->nodes.ForEachNode([](int i, int j, const deform::LatticeNode& node) {
    EXPECT_DOUBLE_EQ(node.x, node.restX) << i << "," << j;
    EXPECT_DOUBLE_EQ(node.y, node.restY) << i << "," << j;
    EXPECT_FALSE(node.moved);
  });
  EXPECT_DOUBLE_EQ(Node(1, 1).x, 41.0);
}

// A drag keeps the undo picture's own samples only where it writes, inside the lattice
// rectangle, one byte a sample since loaded pictures and live drags hold whole levels. Reset
// Image and Finalize also change the shown picture outside it, where a drag with a movable
// border deformed it; Undo must still show the whole picture from before the last press.
TEST_F(EditorTest, UndoPictureKeepsWhatTheDragWroteAndSurvivesCommandsThatWriteBeyondIt) {
  for (const unsigned command : {ID_RESET_IMAGE, ID_FINALIZE}) {
    SCOPED_TRACE(command);
    LoadPattern(200, 100);
    window->borderMovable = true;
    const QPoint corner = ClientOf(40, 20);
    RightDrag(corner, corner + QPoint(-10, -8));
    ASSERT_LT(Node(1, 1).x, 39.0) << "the corner left the lattice rectangle";
    const auto area = [](const image::PixelBox& box) {
      return size_t(box.right - box.left + 1) * size_t(box.bottom - box.top + 1);
    };
    EXPECT_EQ(window->undoImage.kept.Bytes(), area(window->undoImage.kept.Box()) * 3)
        << "a live drag maps nearest pixels: whole levels, a byte a sample";
    window->borderMovable = false;
    const Snapshot before(window->displayImage);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(6, 4));
    // The undo picture keeps what the drag wrote over (here the border nodes come back into the
    // lattice rectangle too), within that rectangle widened by one.
    const image::PixelBox& kept = window->undoImage.kept.Box();
    EXPECT_GE(kept.left, 39);
    EXPECT_GE(kept.top, 19);
    EXPECT_LE(kept.right, 160);
    EXPECT_LE(kept.bottom, 80);
    EXPECT_EQ(window->undoImage.kept.Bytes(), area(kept) * 3);
    Command(command);
    Command(ID_UNDO);
    EXPECT_TRUE(SamePicture(window->displayImage, before.picture));
  }
}

// The press sets nothing aside: a local pull on a large picture keeps for Undo only about what
// it writes, and Undo still brings back the picture as it was.
TEST_F(EditorTest, ALocalPullKeepsOnlyWhatItWritesForUndo) {
  LoadPattern(400, 300);
  window->settings.localness = 0.01;
  const Snapshot before(window->displayImage);
  const QPoint press = ClientOf(200, 150);
  window->OnRButtonDown(0, press.x(), press.y());
  EXPECT_TRUE(window->undoImage.valid);
  EXPECT_EQ(window->undoImage.kept.Bytes(), 0u) << "nothing is kept before the drag writes";
  window->OnRButtonUp(0, press.x(), press.y());
  RightDrag(press, press + QPoint(8, 5));
  const image::PixelBox& kept = window->undoImage.kept.Box();
  const image::PixelBox& written = window->session.pullWritten;
  ASSERT_FALSE(written.Empty());
  EXPECT_TRUE(kept.Contains(written));
  const deform::LatticeRect& r = window->latticeRect;
  const double latticeArea = double(r.right - r.left + 3) * double(r.bottom - r.top + 3);
  EXPECT_LT(double(kept.right - kept.left + 1) * double(kept.bottom - kept.top + 1), latticeArea / 2);
  ASSERT_FALSE(SamePicture(window->displayImage, before.picture));
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, before.picture));
}

// Undo brings back the opacity a drag moved along with the colours, and a second Undo the drag.
TEST_F(EditorTest, UndoRestoresTransparencyWithTheColours) {
  QImage picture(200, 100, QImage::Format_ARGB32);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) {
      const Rgb c = PatternColour(x, y);
      picture.setPixelColor(x, y, QColor(c.r, c.g, c.b, (x * 3 + y * 7) % 256));
    }
  const std::string path = scratch + "/transparent.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
  LoadFile(path);
  ASSERT_TRUE(window->displayImage.HasAlpha());
  const Snapshot loaded(window->displayImage);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  const Snapshot dragged(window->displayImage);
  ASSERT_FALSE(SamePicture(dragged.picture, loaded.picture));

  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, dragged.picture));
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

}  // namespace
}  // namespace editortest
