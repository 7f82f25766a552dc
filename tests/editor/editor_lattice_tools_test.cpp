// The Lattice menu's shaping tools through the window: the brushes chosen by menu, toolbar and
// keys and remembered; each brush's drag moving the nodes as the deformation core computes it,
// pinned nodes staying; pins, the mirror axis and the selection reached with the left button,
// Escape and the arrows; the selection's drag; the marks over the lattice; and Undo and Redo of
// every step.

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <cmath>

#include "EditorTestSupport.h"
#include "deform/Brush.h"
#include "deform/Marks.h"
#include "deform/Pull.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;
using deform::BrushMode;

class LatticeTools : public EditorTest {
 protected:
  // A 200 by 150 picture shown at 1:1 with a 9 by 7 lattice, so that client and image pixels
  // differ by a shift only and every node can be reached.
  void Load() {
    window->settings.cellsX = 9;
    window->settings.cellsY = 7;
    LoadPattern(200, 150);
    ASSERT_TRUE(window->ImageShown());
    ASSERT_DOUBLE_EQ(window->zoomFactor, 1.0);
    ASSERT_EQ(window->PointsX(), 9);
    services.messages.clear();
  }
  QPoint NodePoint(int i, int j) {
    const deform::LatticeNode& n = Node(i, j);
    return ClientOf(int(std::lround(n.x)), int(std::lround(n.y)));
  }
  void LeftClick(QPoint at, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(Client(), Qt::LeftButton, modifiers, at);
    Settle();
  }
  void ShiftDrag(QPoint from, QPoint to) {
    QTest::mousePress(Client(), Qt::LeftButton, Qt::ShiftModifier, from);
    Settle();
    MouseMove((from + to) / 2, Qt::LeftButton);
    MouseMove(to, Qt::LeftButton);
    QTest::mouseRelease(Client(), Qt::LeftButton, Qt::ShiftModifier, to);
    Settle();
  }
  QAction* LatticeEntry(const QString& text) {
    for (QAction* menu : window->Frame()->menuBar()->actions()) {
      if (menu->text() != "&Lattice" || !menu->menu()) continue;
      for (QAction* action : menu->menu()->actions()) {
        if (action->text().section('\t', 0, 0) == text) return action;
      }
    }
    return nullptr;
  }
  std::vector<std::pair<double, double>> Positions() {
    std::vector<std::pair<double, double>> all;
    for (const deform::LatticeNode& n : Lattice()) all.emplace_back(n.x, n.y);
    return all;
  }
  // The drag from the press by (dx, dy) as the core computes it on a copy of the lattice: in
  // image pixels, which at 1:1 measure what the window's client pixels do.
  std::vector<std::pair<double, double>> CoreDrag(QPoint press, int dx, int dy) {
    deform::CLattice copy;
    EXPECT_TRUE(copy.Allocate(window->PointsX(), window->PointsY()));
    copy.ForEachNode([&](int i, int j, deform::LatticeNode& n) { n = Node(i, j); });
    if (window->nodes.MirrorAxisSet()) copy.SetMirrorAxis(window->nodes.MirrorAxis(window->latticeRect));
    int ix = 0, iy = 0;
    window->ScreenToImage(window->sourceRect, window->screenRect, press.x(), press.y(), ix, iy);
    const deform::CPullSettings settings = window->PullSettings();
    deform::CPull pull;
    pull.Begin(copy, window->cellMode, ix, iy, settings, {}, deform::ImagePoint{double(ix), double(iy)});
    pull.Move(copy, dx, dy, settings, window->displayImage.width, window->displayImage.height, window->latticeRect);
    std::vector<std::pair<double, double>> all;
    copy.ForEachNode([&all](int, int, const deform::LatticeNode& n) { all.emplace_back(n.x, n.y); });
    return all;
  }
};

TEST_F(LatticeTools, TheBrushesAreARadioGroupNamedAsTheyAreWithTheirKeysInTheMenu) {
  const char* names[] = {"Pull", "Twirl", "Pinch", "Bloat", "Relax", "Restore"};
  auto* bar = static_cast<QToolBar*>(window->toolBar.Widget());
  for (int k = 0; k < deform::kBrushModes; ++k) {
    EXPECT_STREQ(deform::BrushName(BrushMode(k)), names[k]);
    QWidget* button = bar->widgetForAction(window->toolBar.Action(window->toolBar.CommandToIndex(kBrushCommands[k])));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName().toStdString(), names[k]);
    QAction* entry = LatticeEntry(names[k]);
    ASSERT_NE(entry, nullptr) << names[k];
    EXPECT_EQ(entry->text().section('\t', 1).toStdString(), std::to_string(k + 1));
    EXPECT_TRUE(entry->isCheckable());
  }
  ASSERT_NE(LatticeEntry("Mirror Drags"), nullptr);
  EXPECT_EQ(LatticeEntry("Mirror Drags")->text().section('\t', 1), "M");
  ASSERT_NE(LatticeEntry("Unpin All"), nullptr);
  // Pull by default; one brush at a time, by the toolbar, the menu or the key on the picture.
  EXPECT_EQ(window->brushMode, BrushMode::pull);
  EXPECT_TRUE(ButtonChecked(ID_BRUSH_PULL));
  EXPECT_TRUE(LatticeEntry("Pull")->isChecked());
  ClickToolButton(ID_BRUSH_PINCH);
  EXPECT_EQ(window->brushMode, BrushMode::pinch);
  LatticeEntry("Relax")->trigger();
  Settle();
  EXPECT_EQ(window->brushMode, BrushMode::relax);
  window->Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window->Frame()));
  Client()->setFocus();
  QTest::keyClick(Client(), Qt::Key_2);
  Settle();
  EXPECT_EQ(window->brushMode, BrushMode::twirl);
  for (int k = 0; k < deform::kBrushModes; ++k) {
    EXPECT_EQ(ButtonChecked(kBrushCommands[k]), k == int(BrushMode::twirl)) << names[k];
    EXPECT_EQ(LatticeEntry(names[k])->isChecked(), k == int(BrushMode::twirl)) << names[k];
  }
  // Choosing the brush that is on leaves it on.
  LatticeEntry("Twirl")->trigger();
  Settle();
  EXPECT_TRUE(LatticeEntry("Twirl")->isChecked());
  EXPECT_TRUE(ButtonChecked(ID_BRUSH_TWIRL));
  // M on the picture and the button toggle mirroring, the menu's mark with them.
  QTest::keyClick(Client(), Qt::Key_M);
  Settle();
  EXPECT_TRUE(window->mirrorDrags);
  EXPECT_TRUE(ButtonChecked(ID_MIRROR_DRAGS));
  EXPECT_TRUE(LatticeEntry("Mirror Drags")->isChecked());
  ClickToolButton(ID_MIRROR_DRAGS);
  EXPECT_FALSE(window->mirrorDrags);
  EXPECT_FALSE(LatticeEntry("Mirror Drags")->isChecked());
}

TEST_F(LatticeTools, TheBrushAndMirrorDragsAreRememberedBetweenRuns) {
  {
    editor::CWarpEditorDlg firstRun(nullptr);
    EXPECT_EQ(firstRun.brushMode, BrushMode::pull);
    EXPECT_FALSE(firstRun.mirrorDrags);
  }
  ClickToolButton(ID_BRUSH_BLOAT);
  ClickToolButton(ID_MIRROR_DRAGS);
  EXPECT_EQ(services.settings[editor::kBrushModeSetting], "Bloat");
  EXPECT_EQ(services.settings[editor::kMirrorDragsSetting], "true");
  editor::CWarpEditorDlg nextRun(nullptr);
  ASSERT_TRUE(nextRun.Create());
  Settle();
  EXPECT_EQ(nextRun.brushMode, BrushMode::bloat);
  EXPECT_TRUE(nextRun.mirrorDrags);
  EXPECT_NE(nextRun.CommandStyle(ID_BRUSH_BLOAT) & platform::TBBS_CHECKED, 0u);
  EXPECT_EQ(nextRun.CommandStyle(ID_BRUSH_PULL) & platform::TBBS_CHECKED, 0u);
  EXPECT_NE(nextRun.CommandStyle(ID_MIRROR_DRAGS) & platform::TBBS_CHECKED, 0u);
  // A kept name no brush has leaves the pull.
  services.settings[editor::kBrushModeSetting] = "Smudge";
  editor::CWarpEditorDlg unknown(nullptr);
  EXPECT_EQ(unknown.brushMode, BrushMode::pull);
}

struct BrushCase {
  const char* name;
  BrushMode mode;
  bool mirror;
};

class BrushDrag : public LatticeTools, public ::testing::WithParamInterface<BrushCase> {};

// One press, move and release of each brush moves every node where the core puts it, the
// pinned node stays, the picture changes, and Undo and Redo go back and forth exactly.
TEST_P(BrushDrag, MovesTheNodesAsTheCoreSaysKeepsThePinAndUndoesAndRedoes) {
  const BrushCase c = GetParam();
  Load();
  // Relax and Restore need a wrinkled lattice to act on: a pull first.
  RightDrag(NodePoint(4, 3), NodePoint(4, 3) + QPoint(9, 6));
  LeftClick(NodePoint(5, 4), Qt::ControlModifier);
  ASSERT_TRUE(Node(5, 4).pinned);
  ClickToolButton(kBrushCommands[int(c.mode)]);
  if (c.mirror) ClickToolButton(ID_MIRROR_DRAGS);
  ASSERT_EQ(window->PullSettings().mode, c.mode);
  ASSERT_EQ(window->PullSettings().mirror, c.mirror);
  const auto before = Positions();
  const Snapshot pictureBefore(window->displayImage);
  const QPoint press = NodePoint(4, 4) + QPoint(3, 2);
  const auto expected = CoreDrag(press, 40, 10);
  const double pinnedX = Node(5, 4).x, pinnedY = Node(5, 4).y;
  RightPress(press);
  MouseMove(press + QPoint(20, 5), Qt::RightButton);
  MouseMove(press + QPoint(40, 10), Qt::RightButton);
  RightRelease(press + QPoint(40, 10));
  const auto after = Positions();
  ASSERT_EQ(after.size(), expected.size());
  for (size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k].first, expected[k].first) << c.name << " node " << k;
    EXPECT_EQ(after[k].second, expected[k].second) << c.name << " node " << k;
  }
  EXPECT_EQ(Node(5, 4).x, pinnedX) << c.name;
  EXPECT_EQ(Node(5, 4).y, pinnedY) << c.name;
  EXPECT_NE(after, before) << c.name << " moved nothing";
  EXPECT_FALSE(SamePicture(window->displayImage, pictureBefore.picture)) << c.name;
  const Snapshot pictureAfter(window->displayImage);

  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Positions(), before) << c.name;
  EXPECT_TRUE(SamePicture(window->displayImage, pictureBefore.picture)) << c.name;
  EXPECT_TRUE(Node(5, 4).pinned);
  Command(ID_EDIT_REDO);
  EXPECT_EQ(Positions(), after) << c.name;
  EXPECT_TRUE(SamePicture(window->displayImage, pictureAfter.picture)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EveryBrush, BrushDrag,
                         ::testing::Values(BrushCase{"Pull", BrushMode::pull, false},
                                           BrushCase{"Twirl", BrushMode::twirl, false},
                                           BrushCase{"Pinch", BrushMode::pinch, false},
                                           BrushCase{"Bloat", BrushMode::bloat, false},
                                           BrushCase{"Relax", BrushMode::relax, false},
                                           BrushCase{"Restore", BrushMode::restore, false},
                                           BrushCase{"MirroredPull", BrushMode::pull, true},
                                           BrushCase{"MirroredTwirl", BrushMode::twirl, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each brush does something of its own: the same stroke gives six different lattices.
TEST_F(LatticeTools, EveryBrushGivesItsOwnLattice) {
  Load();
  RightDrag(NodePoint(4, 3), NodePoint(4, 3) + QPoint(9, 6));
  std::vector<std::vector<std::pair<double, double>>> results;
  for (int k = 0; k < deform::kBrushModes; ++k) {
    ClickToolButton(kBrushCommands[k]);
    results.push_back(CoreDrag(NodePoint(4, 4) + QPoint(3, 2), 40, 10));
    for (int m = 0; m < k; ++m) EXPECT_NE(results[size_t(k)], results[size_t(m)]) << k << " and " << m;
  }
}

TEST_F(LatticeTools, CtrlClickPinsAndUnpinsUnpinAllClearsAndEachIsAStep) {
  Load();
  const size_t steps = window->History().Count();
  LeftClick(NodePoint(3, 3), Qt::ControlModifier);
  LeftClick(NodePoint(6, 2) + QPoint(2, -1), Qt::ControlModifier);
  EXPECT_TRUE(Node(3, 3).pinned);
  EXPECT_TRUE(Node(6, 2).pinned);
  EXPECT_FALSE(window->panning) << "Ctrl+click does not pan";
  EXPECT_EQ(window->History().Count(), steps + 2);
  // Far from every node a Ctrl+click pins nothing and makes no step.
  LeftClick(NodePoint(3, 3) + QPoint(7, 7), Qt::ControlModifier);
  EXPECT_EQ(window->History().Count(), steps + 2);
  LeftClick(NodePoint(3, 3), Qt::ControlModifier);
  EXPECT_FALSE(Node(3, 3).pinned);
  Command(ID_UNPIN_ALL);
  EXPECT_FALSE(Node(6, 2).pinned);
  EXPECT_EQ(window->History().Count(), steps + 4);
  EXPECT_EQ(window->History().At(window->History().Position()).kind, deform::StepKind::unpinAll);
  // Nothing pinned: Unpin All is no step.
  Command(ID_UNPIN_ALL);
  EXPECT_EQ(window->History().Count(), steps + 4);
  Command(ID_EDIT_UNDO);
  EXPECT_TRUE(Node(6, 2).pinned);
  EXPECT_FALSE(Node(3, 3).pinned);
  Command(ID_EDIT_UNDO);
  EXPECT_TRUE(Node(3, 3).pinned);
  Command(ID_EDIT_REDO);
  Command(ID_EDIT_REDO);
  EXPECT_FALSE(Node(6, 2).pinned);
  EXPECT_FALSE(Node(3, 3).pinned);
}

// Pins belong to the picture: an arrow-key move of the whole lattice takes them along.
TEST_F(LatticeTools, ArrowMovesOfTheWholeLatticeKeepThePins) {
  Load();
  LeftClick(NodePoint(3, 3), Qt::ControlModifier);
  KeyPress(Qt::Key_Right);
  KeyRelease(Qt::Key_Right);
  EXPECT_TRUE(Node(3, 3).pinned);
  EXPECT_EQ(Node(3, 3).x, Node(3, 3).restX);
  int pinned = 0;
  window->nodes.ForEachNode([&pinned](int, int, const deform::LatticeNode& n) { pinned += n.pinned; });
  EXPECT_EQ(pinned, 1);
  // A new picture starts without them.
  LoadPattern(200, 150);
  EXPECT_FALSE(deform::AnyPinned(window->nodes));
}

TEST_F(LatticeTools, ShiftCtrlClickPutsTheMirrorAxisOnAColumnDrawnWhileMirroring) {
  Load();
  EXPECT_FALSE(window->nodes.MirrorAxisSet());
  // Between two nodes of column 3, on its line.
  const QPoint onColumn = (NodePoint(3, 2) + NodePoint(3, 3)) / 2;
  LeftClick(onColumn, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(window->nodes.MirrorAxisSet());
  EXPECT_EQ(window->nodes.MirrorAxis(window->latticeRect), Node(3, 1).restX);
  EXPECT_FALSE(deform::AnyPinned(window->nodes)) << "the axis click pins nothing";
  EXPECT_EQ(window->History().At(window->History().Position()).kind, deform::StepKind::mirrorAxis);
  EXPECT_EQ(window->statusBar.GetPaneText(kPathPane), "Mirror axis on lattice column 3");
  // Drawn only while mirroring is on: dark and light dashes down the column's line, away from
  // the nodes.
  const QPoint between = (NodePoint(3, 4) + NodePoint(3, 5)) / 2;
  auto axisShown = [&] {
    bool dark = false, light = false;
    for (int y = between.y() - 8; y <= between.y() + 8; ++y) {
      const Rgb p = Screen(between.x(), y);
      dark = dark || (p.r == 0 && p.g == 0 && p.b == 0);
      light = light || (p.r == 255 && p.g == 255 && p.b == 255);
    }
    return dark && light;
  };
  EXPECT_FALSE(axisShown());
  ClickToolButton(ID_MIRROR_DRAGS);
  EXPECT_TRUE(axisShown());
  ClickToolButton(ID_MIRROR_DRAGS);
  EXPECT_FALSE(axisShown());
  Command(ID_EDIT_UNDO);
  EXPECT_FALSE(window->nodes.MirrorAxisSet());
  Command(ID_EDIT_REDO);
  EXPECT_TRUE(window->nodes.MirrorAxisSet());
}

TEST_F(LatticeTools, PinsAndSelectedNodesHaveTheirOwnMarks) {
  Load();
  LeftClick(NodePoint(3, 3), Qt::ControlModifier);
  LeftClick(NodePoint(5, 3), Qt::ShiftModifier);
  LeftClick(NodePoint(7, 3), Qt::ControlModifier);
  LeftClick(NodePoint(7, 3), Qt::ShiftModifier);
  ASSERT_TRUE(Node(5, 3).selected);
  ASSERT_TRUE(Node(7, 3).selected && Node(7, 3).pinned);
  const Rgb black{0, 0, 0}, white{255, 255, 255}, blue{0, 102, 255};
  auto at = [&](int i, int dx, int dy) {
    const QPoint p = NodePoint(i, 3);
    return Screen(p.x() + dx, p.y() + dy);
  };
  // Pinned: dark centre, light ring, dark frame.
  EXPECT_EQ(at(3, 0, 0), black);
  EXPECT_EQ(at(3, 2, 0), white);
  EXPECT_EQ(at(3, 4, 0), black);
  // Selected: blue centre in a light ring, no dark frame.
  EXPECT_EQ(at(5, 0, 0), blue);
  EXPECT_EQ(at(5, 3, 0), white);
  EXPECT_NE(at(5, 4, 0), black);
  // Both: the pin's frame around the selection's blue.
  EXPECT_EQ(at(7, 0, 0), blue);
  EXPECT_EQ(at(7, 4, 0), black);
  // Hiding the lattice hides the marks.
  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  EXPECT_NE(at(3, 4, 0), black);
  EXPECT_NE(at(5, 0, 0), blue);
}

TEST_F(LatticeTools, ShiftDragSelectsShiftClickTogglesAndEscapeClears) {
  Load();
  // A rectangle around nodes (3..4, 2..3), from outside its corners.
  ShiftDrag(NodePoint(3, 2) - QPoint(3, 3), NodePoint(4, 3) + QPoint(3, 3));
  EXPECT_FALSE(window->panning);
  std::vector<std::pair<int, int>> selected;
  window->nodes.ForEachNode([&selected](int i, int j, const deform::LatticeNode& n) {
    if (n.selected) selected.emplace_back(i, j);
  });
  EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{3, 2}, {3, 3}, {4, 2}, {4, 3}}));
  // A second rectangle adds; Shift+click takes one off and puts another on.
  ShiftDrag(NodePoint(6, 5) - QPoint(2, 2), NodePoint(6, 5) + QPoint(2, 2));
  EXPECT_TRUE(Node(6, 5).selected);
  EXPECT_TRUE(Node(3, 2).selected);
  LeftClick(NodePoint(3, 2), Qt::ShiftModifier);
  EXPECT_FALSE(Node(3, 2).selected);
  LeftClick(NodePoint(2, 6), Qt::ShiftModifier);
  EXPECT_TRUE(Node(2, 6).selected);
  // Escape drops the selection and leaves the window open; the next Escape closes as before.
  KeyPress(Qt::Key_Escape);
  EXPECT_FALSE(deform::AnySelected(window->nodes));
  EXPECT_FALSE(window->Ended());
  KeyPress(Qt::Key_Escape);
  EXPECT_TRUE(window->Ended());
}

TEST_F(LatticeTools, ArrowsMoveTheSelectionByOneOrTenImagePixelsAsSteps) {
  Load();
  ShiftDrag(NodePoint(4, 3) - QPoint(3, 3), NodePoint(5, 4) + QPoint(3, 3));
  LeftClick(NodePoint(5, 4), Qt::ControlModifier);
  const auto start = Lattice();
  const Snapshot pictureBefore(window->displayImage);
  const deform::LatticeRect rect = window->latticeRect;
  KeyPress(Qt::Key_Right);
  KeyRelease(Qt::Key_Right);
  KeyPress(Qt::Key_Shift);
  KeyPress(Qt::Key_Down, Qt::ShiftModifier);
  KeyRelease(Qt::Key_Down, Qt::ShiftModifier);
  KeyRelease(Qt::Key_Shift);
  // The lattice's rectangle stays; the selected nodes moved, all but the pinned one.
  EXPECT_EQ(window->latticeRect.left, rect.left);
  EXPECT_EQ(window->latticeRect.right, rect.right);
  const auto now = Lattice();
  for (size_t k = 0; k < now.size(); ++k) {
    const bool moves = start[k].selected && !start[k].pinned;
    EXPECT_EQ(now[k].x, start[k].x + (moves ? 1 : 0)) << k;
    EXPECT_EQ(now[k].y, start[k].y + (moves ? 10 : 0)) << k;
  }
  EXPECT_FALSE(SamePicture(window->displayImage, pictureBefore.picture));
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  EXPECT_EQ(window->History().At(window->History().Position()).kind, deform::StepKind::selectionMove);
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Node(4, 3).y, start[size_t(3 * 7 + 2)].y);
  EXPECT_EQ(Node(4, 3).x, start[size_t(3 * 7 + 2)].x + 1);
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Node(4, 3).x, start[size_t(3 * 7 + 2)].x);
  EXPECT_TRUE(SamePicture(window->displayImage, pictureBefore.picture));
  Command(ID_EDIT_REDO);
  Command(ID_EDIT_REDO);
  EXPECT_EQ(Node(4, 3).y, start[size_t(3 * 7 + 2)].y + 10);
}

struct SelectionDragCase {
  const char* name;
  Qt::Key held;  // 0: none
  deform::SelectionDragKind kind;
};

class SelectionDrag : public LatticeTools, public ::testing::WithParamInterface<SelectionDragCase> {};

// The right-button drag with a selection moves, rotates (R held) or scales (S held) the selected
// nodes about their centre, without falloff, as the core's selection drag computes it; the rest
// stay; it is one step.
TEST_P(SelectionDrag, MovesRotatesOrScalesTheSelectionAboutItsCentre) {
  const SelectionDragCase c = GetParam();
  Load();
  ShiftDrag(NodePoint(4, 3) - QPoint(3, 3), NodePoint(6, 5) + QPoint(3, 3));
  const auto before = Positions();
  const Snapshot pictureBefore(window->displayImage);
  // The core's answer on a copy.
  deform::CLattice copy;
  ASSERT_TRUE(copy.Allocate(window->PointsX(), window->PointsY()));
  copy.ForEachNode([&](int i, int j, deform::LatticeNode& n) { n = Node(i, j); });
  const QPoint press = NodePoint(6, 5) + QPoint(4, 2);
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, press.x(), press.y(), ix, iy);
  deform::CSelectionDrag core;
  ASSERT_TRUE(core.Begin(copy, ix, iy));
  core.Move(copy, c.kind, 12, -7, false, 200, 150, window->latticeRect);
  std::vector<std::pair<double, double>> expected;
  copy.ForEachNode([&expected](int, int, const deform::LatticeNode& n) { expected.emplace_back(n.x, n.y); });

  if (c.held) KeyPress(c.held);
  RightPress(press);
  MouseMove(press + QPoint(6, -3), Qt::RightButton);
  MouseMove(press + QPoint(12, -7), Qt::RightButton);
  RightRelease(press + QPoint(12, -7));
  if (c.held) KeyRelease(c.held);
  EXPECT_EQ(Positions(), expected) << c.name;
  for (size_t k = 0; k < before.size(); ++k) {
    if (!Lattice()[k].selected) {
      EXPECT_EQ(Positions()[k], before[k]) << c.name << " node " << k;
    }
  }
  // Without falloff a move takes every selected node by the whole travel.
  if (c.kind == deform::SelectionDragKind::move) {
    EXPECT_EQ(Node(5, 4).x, before[size_t(4 * 7 + 3)].first + 12);
    EXPECT_EQ(Node(5, 4).y, before[size_t(4 * 7 + 3)].second - 7);
  }
  EXPECT_NE(Positions(), before);
  EXPECT_EQ(window->History().At(window->History().Position()).kind, deform::StepKind::selectionMove);
  const auto after = Positions();
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Positions(), before);
  EXPECT_TRUE(SamePicture(window->displayImage, pictureBefore.picture));
  Command(ID_EDIT_REDO);
  EXPECT_EQ(Positions(), after);
  // The toolbar's Undo takes it back too, as it does a drag.
  ClickToolButton(ID_UNDO);
  EXPECT_EQ(Positions(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SelectionDrag,
                         ::testing::Values(SelectionDragCase{"Move", Qt::Key(0), deform::SelectionDragKind::move},
                                           SelectionDragCase{"Rotate", Qt::Key_R, deform::SelectionDragKind::rotate},
                                           SelectionDragCase{"Scale", Qt::Key_S, deform::SelectionDragKind::scale}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without pins, mirror or selection the right-button drag is the pull it always was.
TEST_F(LatticeTools, APlainPullIsTheCorePullWithNothingNew) {
  Load();
  const QPoint press = NodePoint(5, 4) + QPoint(1, 1);
  deform::CLattice copy;
  ASSERT_TRUE(copy.Allocate(window->PointsX(), window->PointsY()));
  copy.ForEachNode([&](int i, int j, deform::LatticeNode& n) { n = Node(i, j); });
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, press.x(), press.y(), ix, iy);
  deform::CPullSettings plain{.localness = window->settings.localness,
                              .localness2 = window->settings.localness2,
                              .speed = window->settings.speed};
  deform::CPull pull;
  pull.Begin(copy, window->cellMode, ix, iy, plain);
  pull.Move(copy, 15, -9, plain, 200, 150, window->latticeRect);
  RightDrag(press, press + QPoint(15, -9));
  copy.ForEachNode([&](int i, int j, const deform::LatticeNode& n) {
    EXPECT_EQ(Node(i, j).x, n.x);
    EXPECT_EQ(Node(i, j).y, n.y);
  });
}

}  // namespace
}  // namespace editortest
