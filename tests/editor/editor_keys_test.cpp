// Moving and resizing the lattice with the arrow keys.

#include <vector>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

TEST_F(EditorTest, AHeldArrowKeyStepsOneOneOneThenTwoAndAReleaseStartsAgain) {
  LoadPattern(200, 100);
  std::vector<int> steps;
  int left = window->latticeRect.left;
  for (int k = 0; k < 10; ++k) {
    // The first press is a fresh key-down and later ones are repeats; the expected steps show the
    // step growing by 0.2 per repeat and rounding, so 1.6 is the first to give 2 and 2.6 the first
    // to give 3.
    KeyPress(Qt::Key_Right, Qt::NoModifier, k > 0);
    steps.push_back(window->latticeRect.left - left);
    left = window->latticeRect.left;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 3, 3}));
  // The width stays 119, so the arrow moves the whole lattice rather than resizing it.
  EXPECT_EQ(window->latticeRect.right - window->latticeRect.left, 119);
  EXPECT_DOUBLE_EQ(Node(1, 1).x, window->latticeRect.left);
  KeyRelease(Qt::Key_Right);
  // After the release the step starts again at one pixel.
  KeyPress(Qt::Key_Left);
  EXPECT_EQ(window->latticeRect.left, left - 1);
}

TEST_F(EditorTest, ShiftWithArrowsMovesTheRightAndBottomEdges) {
  LoadPattern(200, 100);
  KeyPress(Qt::Key_Shift, Qt::ShiftModifier);
  KeyPress(Qt::Key_Left, Qt::ShiftModifier);
  KeyPress(Qt::Key_Down, Qt::ShiftModifier);
  // With Shift held only the right and bottom edges move; left and top stay at 40 and 20.
  EXPECT_EQ(window->latticeRect.left, 40);
  EXPECT_EQ(window->latticeRect.top, 20);
  // The second key-down comes after a step of 1.2, still one pixel.
  EXPECT_EQ(window->latticeRect.right, 158);
  EXPECT_EQ(window->latticeRect.bottom, 80);
  EXPECT_DOUBLE_EQ(Node(32, 32).x, 158.0);
  KeyRelease(Qt::Key_Shift);
  // With Shift released the arrow moves the whole lattice again, both edges by one pixel.
  KeyPress(Qt::Key_Left);
  EXPECT_EQ(window->latticeRect.left, 39);
  EXPECT_EQ(window->latticeRect.right, 157);
}

TEST_F(EditorTest, AMoveOutOfTheImageIsRefusedButStillDiscardsThePendingDeformation) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(10, 5));
  ASSERT_TRUE(window->modified);
  const deform::LatticeRect before = window->latticeRect;
  for (int k = 0; k < 30; ++k) KeyPress(Qt::Key_Up, Qt::NoModifier, k > 0);
  // Twenty pixels of room above: the moves that would leave the image are refused.
  EXPECT_GE(window->latticeRect.top, 0);
  EXPECT_EQ(window->latticeRect.left, before.left);
  // The refused moves still count as lattice moves, so the drag's deformation is gone and the
  // shown picture matches the source.
  EXPECT_FALSE(window->modified);
  for (int x = 0; x < 200; x += 7) {
    for (int y = 0; y < 100; y += 3) {
      ASSERT_EQ(window->displayImage.red.data[x][y], window->sourceImage.red.data[x][y]);
    }
  }
}

TEST_F(EditorTest, ArrowKeysAreTakenEvenWithoutAnImage) {
  KeyPress(Qt::Key_Right);
  KeyPress(Qt::Key_Right, Qt::NoModifier, true);
  // The step still grows although no image is loaded and no lattice exists.
  EXPECT_DOUBLE_EQ(window->arrowStep, 1.4);
  EXPECT_FALSE(window->nodes);
}

}  // namespace
}  // namespace editortest
