// What the status bar and the pull's outline show once what they described has passed: the
// history's note after a new step, the read-out after another picture is opened, and the
// outline after a drag or a pan.

#include <QTest>
#include <string>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class StaleStatus : public EditorTest {
 protected:
  std::string Pane(int pane) const { return window->statusBar.GetPaneText(pane); }
  void Shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window->Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Frame()));
    QTest::keyClick(window->Frame(), key, modifiers);
    Settle();
  }
};

// "Undone: drag", "Redone: drag" or "Nothing to undo" says what the last Undo or Redo did;
// the next step (here a drag) makes the pane name the file again.
TEST_F(StaleStatus, TheHistorysNoteGivesWayToTheFileAtTheNextStep) {
  const struct {
    const char* note;
    int undos, redos;
  } cases[] = {{"Undone: drag", 1, 0}, {"Redone: drag", 1, 1}, {"Nothing to undo", 2, 0}};
  for (const auto& c : cases) {
    OpenWindow(400, 300);
    LoadPattern(200, 100);
    const std::string path = Pane(kPathPane);
    ASSERT_EQ(path, lastPath);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(10, 6));
    RightRelease(press + QPoint(10, 6));
    for (int i = 0; i < c.undos; ++i) Shortcut(Qt::Key_Z, Qt::ControlModifier);
    for (int i = 0; i < c.redos; ++i) Shortcut(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(Pane(kPathPane), c.note);
    RightDrag(press, press + QPoint(-8, 4));
    RightRelease(press + QPoint(-8, 4));
    EXPECT_EQ(Pane(kPathPane), path) << c.note;
  }
}

// The pixel read-out of one picture is not shown over the next.
TEST_F(StaleStatus, OpeningAnotherPictureClearsTheReadOut) {
  LoadPattern(200, 100);
  MouseMove(ClientOf(150, 70));
  ASSERT_EQ(Pane(kPixelXPane), "150");
  ASSERT_EQ(Pane(kPixelYPane), "70");
  ASSERT_FALSE(Pane(kColourPane).empty());
  LoadPattern(120, 90);
  ASSERT_EQ(window->displayImage.width, 120);
  EXPECT_EQ(Pane(kPixelXPane), "");
  EXPECT_EQ(Pane(kPixelYPane), "");
  EXPECT_EQ(Pane(kColourPane), "");
  EXPECT_EQ(window->lastPixel.x, -1);
  MouseMove(ClientOf(10, 20));
  EXPECT_EQ(Pane(kPixelXPane), "10");
}

// After a right-button drag or a left-button pan the outline is under the pointer where the
// button was let go, not where it went down.
TEST_F(StaleStatus, TheOutlineFollowsThePointerAfterADragOrAPan) {
  static constexpr Rgb kFlat{100, 150, 200};
  for (const bool pan : {false, true}) {
    OpenWindow(400, 300);
    lastPath = scratch + "/flat.bmp";
    WriteBmp(lastPath, 300, 200, [](int, int) { return kFlat; });
    LoadFile(lastPath);
    ClickToolButton(ID_SHOW_HIDE_LATTICE);
    ASSERT_FALSE(window->latticeVisible);
    window->settings.localness = 0.01;  // a reach of 15.2 client pixels
    if (pan) {
      // Magnified, so that the picture can move under the pointer.
      KeyPress(Qt::Key_Plus, Qt::KeypadModifier);
      ASSERT_EQ(window->statusBar.GetPaneText(kZoomPane), "zm:2");
    }
    const QPoint from(200, 150), to(240, 170);
    const double sourceLeft = window->sourceRect.left;
    MouseMove(from);
    ASSERT_EQ(Screen(from.x() + 15, from.y()), Rgb{}) << pan;
    const Qt::MouseButton button = pan ? Qt::LeftButton : Qt::RightButton;
    MousePress(from, button);
    MouseMove(from + QPoint(20, 10), button);
    MouseMove(to, button);
    MouseRelease(to, button);
    if (pan) {
      ASSERT_NE(window->sourceRect.left, sourceLeft) << "the pan moved the picture";
    }
    // The outline is at the pointer, dark at its reach and light just outside ...
    EXPECT_EQ(Screen(to.x() + 15, to.y()), Rgb{}) << pan;
    EXPECT_EQ(Screen(to.x() - 15, to.y()), Rgb{}) << pan;
    EXPECT_EQ(Screen(to.x() + 16, to.y()), (Rgb{255, 255, 255})) << pan;
    // ... and no longer where the button went down.
    EXPECT_EQ(Screen(from.x() - 15, from.y()), kFlat) << pan;
    EXPECT_EQ(Screen(from.x(), from.y() - 15), kFlat) << pan;
  }
}

}  // namespace
}  // namespace editortest
