// Pins and the selection: marking nodes, moving, rotating and scaling a selection, and the
// history's snapshot keeping the marks and the mirror axis.

#include <gtest/gtest.h>

#include <cmath>

#include "deform/History.h"
#include "deform/Lattice.h"
#include "deform/Marks.h"
#include "deform/Session.h"
#include "FlatLattice.h"

namespace {

using deform::CLattice;
using deform::CSelectionDrag;
using deform::LatticeNode;
using deform::LatticeRect;
using deform::SelectionDragKind;

// The picture's size, passed to every move; a movable border node is held inside it, so its x
// stays at most kWidth - 1.
constexpr int kWidth = 400, kHeight = 360;
constexpr LatticeRect kRect = deformtest::kFlatRect;
using deformtest::LayFlat;

// Boxes are inclusive on all four edges: a single node's box has left equal to right, as
// TogglePin's result at (150, 200) shows.
bool Equal(const image::PixelBox& a, const image::PixelBox& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Pins, ToggleAndUnpinAllReportTheNodesTheyChanged) {
  CLattice nodes;
  LayFlat(nodes);
  EXPECT_FALSE(deform::AnyPinned(nodes));
  // The flat lattice puts node (i, j) at x = 100 + 50 * (i - 1) and y = 100 + 50 * (j - 1), so
  // node (2, 3) sits at (150, 200) and its pin box is that one pixel.
  EXPECT_TRUE(Equal(deform::TogglePin(nodes, 2, 3), {150, 200, 150, 200}));
  EXPECT_TRUE(nodes.Node(2, 3).pinned);
  EXPECT_TRUE(deform::AnyPinned(nodes));
  deform::TogglePin(nodes, 5, 5);
  // Indices run from 1 to 5 here; a toggle outside that range changes nothing and returns an empty
  // box.
  EXPECT_TRUE(deform::TogglePin(nodes, 6, 1).Empty());  // no such node
  EXPECT_TRUE(deform::TogglePin(nodes, 0, 1).Empty());
  // UnpinAll's box spans the two pins it cleared: (2, 3) at (150, 200) and (5, 5) at (300, 300).
  EXPECT_TRUE(Equal(deform::UnpinAll(nodes), {150, 200, 300, 300}));
  EXPECT_FALSE(deform::AnyPinned(nodes));
  // With nothing pinned there is nothing to report, so the box is empty.
  EXPECT_TRUE(deform::UnpinAll(nodes).Empty());
  // Two toggles of the same node cancel out.
  deform::TogglePin(nodes, 4, 4);
  deform::TogglePin(nodes, 4, 4);
  EXPECT_FALSE(nodes.Node(4, 4).pinned);
}

TEST(Selection, ARectangleSelectsTheNodesInsideAndAClickTogglesOne) {
  CLattice nodes;
  LayFlat(nodes);
  // Bounds in either order, inclusive: (2, 2), (3, 2), (2, 3), (3, 3).
  EXPECT_TRUE(Equal(deform::SelectInside(nodes, {200, 200, 150, 150}, false), {150, 150, 200, 200}));
  // Counts the selected nodes to show that the four inside the rectangle are the only ones.
  int count = 0;
  nodes.ForEachNode([&count](int i, int j, const LatticeNode& n) {
    EXPECT_EQ(n.selected, i >= 2 && i <= 3 && j >= 2 && j <= 3) << i << "," << j;
    count += n.selected;
  });
  EXPECT_EQ(count, 4);
  // A new rectangle replaces the selection, unless adding.
  deform::SelectInside(nodes, {290, 290, 310, 310}, true);
  // Adding keeps the earlier selection alongside node (5, 5) at (300, 300).
  EXPECT_TRUE(nodes.Node(5, 5).selected);
  EXPECT_TRUE(nodes.Node(2, 2).selected);
  // Without adding, the same rectangle leaves only (5, 5).
  deform::SelectInside(nodes, {290, 290, 310, 310}, false);
  EXPECT_TRUE(nodes.Node(5, 5).selected);
  EXPECT_FALSE(nodes.Node(2, 2).selected);
  // Toggling the only selected node empties the selection.
  deform::ToggleSelected(nodes, 5, 5);
  EXPECT_FALSE(deform::AnySelected(nodes));
  deform::ToggleSelected(nodes, 1, 4);
  EXPECT_TRUE(nodes.Node(1, 4).selected);
  // ClearSelection reports the box of what it deselected, here node (1, 4) alone at (100, 250).
  EXPECT_TRUE(Equal(deform::ClearSelection(nodes), {100, 250, 100, 250}));
  EXPECT_FALSE(deform::AnySelected(nodes));
  int i = 0, j = 0;
  // The point (203, 148) lies 3 and 2 pixels from node (3, 2) at (200, 150), inside the radius of
  // 6, and the indices come back through i and j.
  EXPECT_TRUE(deform::NodeNear(nodes, 203, 148, 6, i, j));
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 2);
  // At x = 225 the nearest nodes are 25 pixels away, beyond the radius.
  EXPECT_FALSE(deform::NodeNear(nodes, 225, 148, 6, i, j));
}

// The known selection: (2, 2), (3, 2), (2, 3) and (3, 3), centre (175, 175), with (3, 3)
// pinned and the border node (1, 2) selected too, which the fixed border keeps in place.
void SelectKnown(CLattice& nodes) {
  LayFlat(nodes);
  deform::SelectInside(nodes, {150, 150, 200, 200}, false);
  deform::TogglePin(nodes, 3, 3);
}

// An expected position for node (i, j).
struct Place {
  int i, j;
  double x, y;
};

// Listed nodes must be within 1e-9 of their places; every node that may not move must sit exactly
// at its flat place.
void ExpectPlaces(const CLattice& nodes, std::initializer_list<Place> places, const char* what) {
  for (const Place& p : places) {
    EXPECT_NEAR(nodes.Node(p.i, p.j).x, p.x, 1e-9) << what << " node " << p.i << "," << p.j;
    EXPECT_NEAR(nodes.Node(p.i, p.j).y, p.y, 1e-9) << what << " node " << p.i << "," << p.j;
  }
  // Nothing else moved.
  nodes.ForEachNode([&](int i, int j, const LatticeNode& n) {
    // Only a selected, unpinned, interior node may have moved, so the check skips those, listed or
    // not.
    if (n.selected && !n.pinned && !nodes.OnBorder(i, j)) return;
    EXPECT_EQ(n.x, 100.0 + 50.0 * (i - 1)) << what << " node " << i << "," << j;
    EXPECT_EQ(n.y, 100.0 + 50.0 * (j - 1)) << what << " node " << i << "," << j;
  });
}

TEST(SelectionDrag, MovesRotatesAndScalesTheSelectionAboutItsCentre) {
  CLattice nodes;
  SelectKnown(nodes);
  // The centre is the middle of the selection's bounding box, not the mean of its nodes: with (1,
  // 2) the box is x 100 .. 200 and y 150 .. 200, giving (150, 175), whereas the mean of the five x
  // values would be 160.
  deform::ToggleSelected(nodes, 1, 2);
  deform::ImagePoint centre;
  ASSERT_TRUE(deform::SelectionCentre(nodes, centre));
  EXPECT_EQ(centre.x, 150.0);  // (1, 2) at x = 100 widens the box to 100 .. 200
  EXPECT_EQ(centre.y, 175.0);
  // Toggled off and on again, (1, 2) stays selected for the drag, as a border node that must not
  // move.
  deform::ToggleSelected(nodes, 1, 2);
  deform::ToggleSelected(nodes, 1, 2);
  // Every Move below is measured from the press and starts from the positions Begin recorded, so
  // the kinds do not add up: each one replaces the one before.
  CSelectionDrag drag;
  // Pressed 50 pixels right of the centre (150, 175).
  ASSERT_TRUE(drag.Begin(nodes, 200, 175));

  // Moved by (10, -5), node (2, 2) goes from (150, 150) to (160, 145); pinned (3, 3) and border
  // node (1, 2) stay put.
  const image::PixelBox moved = drag.Move(nodes, SelectionDragKind::move, 10, -5, false, kWidth, kHeight, kRect);
  ExpectPlaces(nodes, {{2, 2, 160, 145}, {3, 2, 210, 145}, {2, 3, 160, 195}, {3, 3, 200, 200}, {1, 2, 100, 150}},
               "move");
  // The box covers the moved nodes both before and after the move: x 150 .. 210 and y 145 .. 200.
  EXPECT_TRUE(Equal(moved, {150, 145, 210, 200}));
  // Only a node that actually moved is flagged; the pinned one is not.
  EXPECT_TRUE(nodes.Node(2, 2).moved);
  EXPECT_FALSE(nodes.Node(3, 3).moved);

  // The pointer a quarter turn clockwise about the centre (y down): from (50, 0) to (0, 50).
  drag.Move(nodes, SelectionDragKind::rotate, -50, 50, false, kWidth, kHeight, kRect);
  // An offset (ox, oy) from the centre becomes (-oy, ox).
  ExpectPlaces(nodes, {{2, 2, 175, 175}, {3, 2, 175, 225}, {2, 3, 125, 175}, {3, 3, 200, 200}}, "rotate");

  // The pointer half as far again from the centre.
  drag.Move(nodes, SelectionDragKind::scale, 25, 0, false, kWidth, kHeight, kRect);
  // The pointer goes from 50 to 75 pixels off the centre, a factor of 1.5, applied to the press
  // positions and not the rotated ones: (2, 2) at offset (0, -25) becomes (0, -37.5), that is
  // (150, 137.5).
  ExpectPlaces(nodes, {{2, 2, 150, 137.5}, {3, 2, 225, 137.5}, {2, 3, 150, 212.5}, {3, 3, 200, 200}}, "scale");

  // Back to the press: everything where it was.
  drag.Move(nodes, SelectionDragKind::move, 0, 0, false, kWidth, kHeight, kRect);
  // A zero move returns (2, 2) to its press position, and ExpectPlaces checks that nothing else
  // strayed.
  ExpectPlaces(nodes, {{2, 2, 150, 150}}, "back");
}

TEST(SelectionDrag, PressedAtTheCentreTheTravelTurnsAndScales) {
  CLattice nodes;
  SelectKnown(nodes);
  CSelectionDrag drag;
  // Without (1, 2) the centre is (175, 175), so the press has no offset to turn or stretch and the
  // pointer's travel is used instead.
  ASSERT_TRUE(drag.Begin(nodes, 175, 175));
  // Node (2, 2) at offset (-25, -25) turns to (25, -25), landing at (200, 150).
  drag.Move(nodes, SelectionDragKind::rotate, 180, 0, false, kWidth, kHeight, kRect);
  // 180 pixels turn by a right angle.
  ExpectPlaces(nodes, {{2, 2, 200, 150}, {3, 2, 200, 200}, {2, 3, 150, 150}}, "rotate at the centre");
  // The factor is e raised to the travel over kScalePixelsPerE, so this travel gives exactly 2:
  // offset (-25, -25) doubles to (-50, -50), putting (2, 2) at (125, 125).
  drag.Move(nodes, SelectionDragKind::scale, deform::kScalePixelsPerE * std::log(2.0), 0, false, kWidth, kHeight, kRect);
  ExpectPlaces(nodes, {{2, 2, 125, 125}, {3, 2, 225, 125}, {2, 3, 125, 225}}, "scale at the centre");
}

TEST(SelectionDrag, NothingToMoveWithoutASelectionAndNodesStayInsideTheRectangle) {
  CLattice nodes;
  LayFlat(nodes);
  CSelectionDrag drag;
  // With nothing selected Begin fails, and a Move after it moves nothing and returns an empty box.
  EXPECT_FALSE(drag.Begin(nodes, 200, 200));
  EXPECT_TRUE(drag.Move(nodes, SelectionDragKind::move, 30, 30, false, kWidth, kHeight, kRect).Empty());
  deform::ToggleSelected(nodes, 4, 4);
  // Node (4, 4) is at (250, 250).
  ASSERT_TRUE(drag.Begin(nodes, 250, 250));
  // With a fixed border, x is held at 300 however far the pointer goes, while y moves freely to
  // 270.
  drag.Move(nodes, SelectionDragKind::move, 500, 20, false, kWidth, kHeight, kRect);
  EXPECT_EQ(nodes.Node(4, 4).x, 300.0);
  EXPECT_EQ(nodes.Node(4, 4).y, 270.0);
  // A movable border goes with the selection, held in the picture.
  deform::ToggleSelected(nodes, 5, 5);
  // Begin again records the current positions, so (4, 4) now starts from (300, 270).
  ASSERT_TRUE(drag.Begin(nodes, 250, 250));
  // Corner node (5, 5) at (300, 300) may now move: x is held at kWidth - 1 = 399 and y reaches
  // 320.
  drag.Move(nodes, SelectionDragKind::move, 500, 20, true, kWidth, kHeight, kRect);
  EXPECT_EQ(nodes.Node(5, 5).x, kWidth - 1);
  EXPECT_EQ(nodes.Node(5, 5).y, 320.0);
}

TEST(Selection, ArrowKeysMoveTheSelectedNodesButNotAPinnedOne) {
  CLattice nodes;
  SelectKnown(nodes);
  // The box spans the three movable nodes before and after the step, x 150 .. 201 and y 150 ..
  // 200; the pinned (3, 3) does not move.
  const image::PixelBox box = deform::MoveSelected(nodes, 1, 0, false, kWidth, kHeight, kRect);
  EXPECT_TRUE(Equal(box, {150, 150, 201, 200}));
  // Arrow steps add up from where the nodes are, unlike a drag, so (2, 2) ends at (151, 160).
  deform::MoveSelected(nodes, 0, 10, false, kWidth, kHeight, kRect);
  ExpectPlaces(nodes, {{2, 2, 151, 160}, {3, 2, 201, 160}, {2, 3, 151, 210}, {3, 3, 200, 200}}, "arrows");
  // The base is where the last press left the node, for the toolbar's Undo.
  EXPECT_EQ(nodes.Node(2, 2).baseY, 150.0);
  // Arrow steps flag what they move, as a drag does.
  EXPECT_TRUE(nodes.Node(2, 2).moved);
}

TEST(SessionSelectionDrag, IsShownLiveAndUndoneLikeAPull) {
  // A 100 by 80 colour picture with a repeating pattern, so any warp changes some samples.
  image::CImageRecord preview(true, 100, 80);
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 80; ++y) {
      preview.red.data[x][y] = preview.green.data[x][y] = preview.blue.data[x][y] = float((x * 7 + y * 13) % 251);
    }
  }
  image::CImageRecord before(true, 100, 80);
  image::CopyRecord(before, preview);
  // The session writes its live pass into preview, which is why preview is compared with before
  // after the pass.
  deform::CSession session(preview);
  // committed holds the starting picture.
  image::CopyRecord(session.committed, preview);
  // A 4 by 4 lattice with nodes at x 10, 35, 60, 85 and y 10, 30, 50, 70, resting where they are.
  ASSERT_TRUE(session.nodes.Allocate(4, 4));
  session.nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = 10.0 + 25.0 * (i - 1);
    n.restY = n.y = 10.0 + 20.0 * (j - 1);
  });
  const LatticeRect rect{10, 10, 85, 70};
  // Nothing is selected yet, so the drag cannot begin.
  EXPECT_FALSE(session.BeginSelectionDrag(40, 40, {9, 9, 86, 71}));
  // Nodes (2, 2) at (35, 30) and (3, 2) at (60, 30), both interior.
  deform::ToggleSelected(session.nodes, 2, 2);
  deform::ToggleSelected(session.nodes, 3, 2);
  ASSERT_TRUE(session.BeginSelectionDrag(40, 40, {9, 9, 86, 71}));
  ASSERT_TRUE(session.MoveSelectionDrag(SelectionDragKind::move, 4, 6, false, rect));
  image::PixelBox corners;
  // The pass reports the box of the corners of the cells it redrew.
  ASSERT_TRUE(session.LivePass(deform::CellMode::quad, corners));
  EXPECT_FALSE(corners.Empty());
  int changed = 0;
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 80; ++y) changed += preview.red.data[x][y] != before.red.data[x][y];
  }
  EXPECT_GT(changed, 0);
  image::CImageRecord undone;
  // ComposeUndoPicture rebuilds the picture from before the drag, sample for sample.
  ASSERT_TRUE(session.ComposeUndoPicture(undone));
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 80; ++y) ASSERT_EQ(undone.red.data[x][y], before.red.data[x][y]) << x << "," << y;
  }
}

TEST(Snapshot, KeepsThePinsTheSelectionAndTheMirrorAxisForUndoAndRedo) {
  CLattice nodes;
  LayFlat(nodes);
  // An off-rest position, to show the snapshot keeps positions as well as marks.
  nodes.Node(3, 3).x = 207.25;
  deform::TogglePin(nodes, 2, 4);
  deform::TogglePin(nodes, 5, 1);
  deform::ToggleSelected(nodes, 3, 3);
  // Column 2 lies at x = 150 in the flat lattice, which is what MirrorAxis reports after the
  // restore.
  nodes.SetMirrorColumn(2);
  deform::CEditorSnapshot snapshot;
  deform::SnapshotLattice(nodes, snapshot);

  // Everything changes, and the snapshot puts it back.
  deform::UnpinAll(nodes);
  deform::ClearSelection(nodes);
  nodes.ClearMirrorAxis();
  nodes.Node(3, 3).x = 1.0;
  // RestoreLattice returns true and puts back the position, both pins, the selection and the axis.
  ASSERT_TRUE(deform::RestoreLattice(snapshot, nodes));
  EXPECT_EQ(nodes.Node(3, 3).x, 207.25);
  nodes.ForEachNode([](int i, int j, const LatticeNode& n) {
    EXPECT_EQ(n.pinned, (i == 2 && j == 4) || (i == 5 && j == 1)) << i << "," << j;
    EXPECT_EQ(n.selected, i == 3 && j == 3) << i << "," << j;
  });
  EXPECT_TRUE(nodes.MirrorAxisSet());
  EXPECT_EQ(nodes.MirrorAxis(kRect), 150.0);
  // A snapshot without a set axis clears the one set, into a lattice of the same counts.
  CLattice flat;
  LayFlat(flat);
  deform::CEditorSnapshot unset;
  deform::SnapshotLattice(flat, unset);
  EXPECT_FALSE(unset.mirrorAxisSet);
  // Restoring it clears the axis and the pins.
  ASSERT_TRUE(deform::RestoreLattice(unset, nodes));
  EXPECT_FALSE(nodes.MirrorAxisSet());
  EXPECT_FALSE(deform::AnyPinned(nodes));
  // The first snapshot still restores after another one has been applied.
  ASSERT_TRUE(deform::RestoreLattice(snapshot, nodes));
  EXPECT_TRUE(nodes.MirrorAxisSet());

  // Into a lattice of other counts.
  CLattice other;
  // A lattice of 3 by 2 points, unlike the flat one's 5 across.
  ASSERT_TRUE(other.Allocate(3, 2));
  other.SetMirrorAxis(12.0);
  deform::CEditorSnapshot plain;
  deform::SnapshotLattice(other, plain);
  // An axis set by position is recorded with its value.
  EXPECT_TRUE(plain.mirrorAxisSet);
  EXPECT_EQ(plain.mirrorAxis, 12.0);
  other.ClearMirrorAxis();
  // A second snapshot into the same object replaces the first, now without an axis.
  deform::SnapshotLattice(other, plain);
  // Restoring into nodes resizes it to 3 by 2, with no axis and no pins.
  ASSERT_TRUE(deform::RestoreLattice(plain, nodes));
  EXPECT_EQ(nodes.PointsX(), 3);
  EXPECT_EQ(nodes.PointsY(), 2);
  EXPECT_FALSE(nodes.MirrorAxisSet());
  EXPECT_FALSE(deform::AnyPinned(nodes));
  // The first snapshot brings back 5 points across and the pins.
  ASSERT_TRUE(deform::RestoreLattice(snapshot, nodes));
  EXPECT_EQ(nodes.PointsX(), 5);
  EXPECT_TRUE(nodes.Node(2, 4).pinned);
}

TEST(StepName, NamesTheMarksSteps) {
  EXPECT_STREQ(deform::StepName(deform::StepKind::pin), "pin");
  EXPECT_STREQ(deform::StepName(deform::StepKind::unpinAll), "unpin all");
  EXPECT_STREQ(deform::StepName(deform::StepKind::selectionMove), "selection move");
  EXPECT_STREQ(deform::StepName(deform::StepKind::mirrorAxis), "mirror axis");
}

}  // namespace
