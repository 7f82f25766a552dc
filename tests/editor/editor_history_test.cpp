// Edit/Undo and Edit/Redo through every drag, lattice move, reset and finalize since the load.

#include <QTest>
#include <random>

#include "EditorTestSupport.h"
#include "deform/Deformation.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class HistoryTest : public EditorTest {
 protected:
  // A key the menu's shortcuts answer, typed on the active window.
  void Shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window->Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Frame()));
    QTest::keyClick(window->Frame(), key, modifiers);
    Settle();
  }
  void Undo() { Shortcut(Qt::Key_Z, Qt::ControlModifier); }
  void Redo(bool withY) {
    Shortcut(withY ? Qt::Key_Y : Qt::Key_Z, withY ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
  }
  std::vector<std::pair<double, double>> Positions() {
    std::vector<std::pair<double, double>> all;
    for (const deform::LatticeNode& n : Lattice()) all.emplace_back(n.x, n.y);
    return all;
  }
  std::string StatusText() const { return window->statusBar.GetPaneText(kPathPane); }
};

// Random drags in both modes, with and without a movable border, arrow moves, resets, the
// toolbar's Undo, a loaded deformation and two finalizes on a picture with opacity: walking
// back shows every step's picture (colours and opacity), starting picture and lattice as they
// were, down to the loaded picture, and walking forward again shows them up to the last.
TEST_F(HistoryTest, SixtyRandomEditsWalkBackToTheLoadAndForwardToTheEndExactly) {
  LoadTransparentPattern(120, 90);
  const Snapshot loaded(window->displayImage);
  deform::CDeformation deformation = window->CurrentDeformation();
  std::vector<std::unique_ptr<Snapshot>> pictures, sources;
  std::vector<std::vector<std::pair<double, double>>> lattices;
  auto remember = [&] {
    const size_t at = window->History().Position();
    pictures.resize(window->History().Count());
    sources.resize(window->History().Count());
    lattices.resize(window->History().Count());
    pictures[at] = std::make_unique<Snapshot>(window->displayImage);
    sources[at] = std::make_unique<Snapshot>(window->sourceImage);
    lattices[at] = Positions();
  };
  remember();

  std::mt19937 random(15);
  auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  for (int edit = 0; edit < 60; ++edit) {
    const int kind = pick(100);
    if (edit == 20 || edit == 45) {
      Command(ID_FINALIZE);
    } else if (edit == 30) {
      // A deformation taken from the lattice as it was some edits ago, laid on again.
      ASSERT_TRUE(window->LoadDeformation(deformation));
    } else if (kind < 55) {
      const QPoint from = ClientOf(24 + pick(72), 18 + pick(54));
      RightDrag(from, from + QPoint(pick(41) - 20, pick(41) - 20), 1 + pick(6));
      if (edit < 30) deformation = window->CurrentDeformation();
    } else if (kind < 67) {
      static const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
      const Qt::Key key = arrows[pick(4)];
      const bool shift = pick(2) == 0;
      if (shift) KeyPress(Qt::Key_Shift, Qt::ShiftModifier);
      for (int repeat = pick(3); repeat >= 0; --repeat) KeyPress(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
      KeyRelease(key);
      if (shift) KeyRelease(Qt::Key_Shift);
    } else if (kind < 74) {
      ClickToolButton(ID_RESET_IMAGE);
    } else if (kind < 84) {
      ClickToolButton(ID_UNDO);
    } else if (kind < 94) {
      ClickToolButton(pick(2) ? ID_TRIANGLE_MODE : ID_QUAD_MODE);
    } else {
      ClickToolButton(ID_BORDER_TOGGLE);
    }
    remember();
  }
  ASSERT_GE(window->History().Count(), 40u);
  const std::vector<uint8_t> lastScreen = BitmapBytes();
  const size_t last = window->History().Position();
  ASSERT_EQ(last + 1, window->History().Count());

  for (size_t at = last; at > 0; --at) {
    Undo();
    ASSERT_EQ(window->History().Position(), at - 1);
    EXPECT_TRUE(SamePicture(window->displayImage, pictures[at - 1]->picture)) << "step " << at - 1;
    EXPECT_TRUE(SamePicture(window->sourceImage, sources[at - 1]->picture)) << "step " << at - 1;
    EXPECT_EQ(Positions(), lattices[at - 1]) << "step " << at - 1;
  }
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, loaded.picture));
  EXPECT_FALSE(window->UnsavedWork());
  EXPECT_FALSE(window->finalized);
  Undo();
  EXPECT_EQ(StatusText(), editor::kNothingToUndo);
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));

  for (size_t at = 1; at <= last; ++at) {
    Redo(at % 2 == 0);
    ASSERT_EQ(window->History().Position(), at);
    EXPECT_TRUE(SamePicture(window->displayImage, pictures[at]->picture)) << "step " << at;
    EXPECT_TRUE(SamePicture(window->sourceImage, sources[at]->picture)) << "step " << at;
    EXPECT_EQ(Positions(), lattices[at]) << "step " << at;
  }
  EXPECT_EQ(BitmapBytes(), lastScreen);
  Redo(true);
  EXPECT_EQ(StatusText(), editor::kNothingToRedo);
}

// The toolbar's Undo stays the one-level exchange, and is itself a step Edit/Undo takes back;
// after Edit/Undo it toggles that change.
TEST_F(HistoryTest, TheToolbarUndoTogglesTheLastChangeAndIsAStepOfItsOwn) {
  LoadPattern(120, 90);
  const Snapshot loaded(window->displayImage);
  const QPoint press = ClientOf(60, 45);
  RightDrag(press, press + QPoint(10, 0));
  const Snapshot first(window->displayImage);
  RightDrag(press, press + QPoint(0, 10));
  const Snapshot second(window->displayImage);
  const auto secondLattice = Positions();
  ClickToolButton(ID_UNDO);
  ASSERT_TRUE(SamePicture(window->displayImage, first.picture));
  ASSERT_EQ(window->History().Count(), 4u);
  Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, second.picture));
  EXPECT_EQ(StatusText(), "Undone: toolbar undo");
  Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, first.picture));
  EXPECT_EQ(StatusText(), "Undone: drag");
  // The toolbar's Undo now toggles the Edit/Undo just made.
  ASSERT_TRUE(ButtonEnabled(ID_UNDO));
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  ClickToolButton(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, second.picture));
  EXPECT_EQ(Positions(), secondLattice);
  ClickToolButton(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, first.picture));
  // Those two presses were steps of their own, recorded after the one gone back to.
  EXPECT_EQ(window->History().Count(), 4u);
  Undo();
  Undo();
  Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));
  // A new edit drops what could have been redone.
  RightDrag(press, press + QPoint(-10, 0));
  EXPECT_EQ(window->History().Count(), 2u);
  Redo(true);
  EXPECT_EQ(StatusText(), editor::kNothingToRedo);
}

// The history holds more than fifty drags; past its byte budget the oldest steps go first and
// Undo stops at the oldest left.
TEST_F(HistoryTest, FiftyDragsAreKeptAndTheBudgetDropsTheOldestFirst) {
  LoadPattern(120, 90);
  const Snapshot loaded(window->displayImage);
  const QPoint press = ClientOf(60, 45);
  for (int k = 0; k < 60; ++k) RightDrag(press, press + QPoint(k % 2 ? 3 : -3, k % 3 - 1), 2);
  ASSERT_EQ(window->History().Count(), 61u);
  for (int k = 0; k < 60; ++k) Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));

  for (int k = 0; k < 60; ++k) Redo(false);
  const Snapshot last(window->displayImage);
  window->SetHistoryBudget(window->History().Bytes() / 4);
  RightDrag(press, press + QPoint(5, 5), 2);
  const Snapshot newest(window->displayImage);
  const size_t kept = window->History().Count();
  EXPECT_LT(kept, 61u);
  EXPECT_LE(window->History().Bytes(), window->History().budget);
  for (size_t k = 1; k < kept; ++k) Undo();
  EXPECT_FALSE(window->History().CanUndo());
  Undo();
  EXPECT_EQ(StatusText(), editor::kNothingToUndo);
  for (size_t k = 1; k < kept; ++k) Redo(true);
  EXPECT_TRUE(SamePicture(window->displayImage, newest.picture));
  Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, last.picture));
}

// Going back across a finalize brings back the picture it started from and the save gate.
TEST_F(HistoryTest, UndoingAFinalizeBringsBackItsSourceAndTheSaveGate) {
  LoadPattern(120, 90);
  const Snapshot loaded(window->displayImage);
  const QPoint press = ClientOf(60, 45);
  RightDrag(press, press + QPoint(10, 5));
  const Snapshot dragged(window->displayImage);
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  const Snapshot finalized(window->displayImage);
  Undo();
  EXPECT_TRUE(SamePicture(window->displayImage, dragged.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, loaded.picture));
  EXPECT_FALSE(window->finalized);
  EXPECT_TRUE(window->latticeVisible);
  EXPECT_TRUE(window->UnsavedWork());
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  // The toolbar cannot toggle a change of the starting picture.
  EXPECT_FALSE(ButtonEnabled(ID_UNDO));
  Redo(true);
  EXPECT_TRUE(SamePicture(window->displayImage, finalized.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, finalized.picture));
  EXPECT_TRUE(window->finalized);
}

// A loaded deformation is one step, taken back whole.
TEST_F(HistoryTest, ALoadedDeformationIsOneStep) {
  LoadPattern(120, 90);
  const QPoint press = ClientOf(60, 45);
  RightDrag(press, press + QPoint(10, 5));
  const deform::CDeformation deformation = window->CurrentDeformation();
  ClickToolButton(ID_RESET_IMAGE);
  RightDrag(press, press + QPoint(-6, 8));
  const Snapshot before(window->displayImage);
  const auto beforeLattice = Positions();
  const size_t count = window->History().Count();
  ASSERT_TRUE(window->LoadDeformation(deformation));
  EXPECT_EQ(window->History().Count(), count + 1);
  const Snapshot laid(window->displayImage);
  ASSERT_FALSE(SamePicture(laid.picture, before.picture));
  Undo();
  EXPECT_EQ(StatusText(), "Undone: loaded deformation");
  EXPECT_TRUE(SamePicture(window->displayImage, before.picture));
  EXPECT_EQ(Positions(), beforeLattice);
  Redo(false);
  EXPECT_TRUE(SamePicture(window->displayImage, laid.picture));
}

}  // namespace
}  // namespace editortest
