// A drag computes what the view shows, and the picture is completed on release and before
// anything else reads it: what the view shows during the drag, the completed picture, every
// reader of the picture during a drag, and input arriving while the release completes.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "EditorTestSupport.h"
#include "deform/Passes.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class DragView : public EditorTest {
 protected:
  // A 400 by 300 pattern zoomed out by zoomOuts steps (3: 1/4, drawn from a reduced level) or
  // in by zoomIns.
  void Prepare(int zoomOuts, int zoomIns = 0) {
    LoadPattern(400, 300);
    ASSERT_TRUE(window->smoothView);
    for (int k = 0; k < zoomOuts; ++k) Command(ID_ZOOM_OUT);
    for (int k = 0; k < zoomIns; ++k) Command(ID_ZOOM_IN);
  }
  // Presses at the picture's middle and moves outward in steps, the button held.
  void PressAndMove(int steps = 4) {
    press = ClientOf(200, 150);
    RightPress(press);
    for (int k = 1; k <= steps; ++k) MouseMove(press + QPoint(3 * k, 2 * k), Qt::RightButton);
  }
  QPoint Last(int steps = 4) const { return press + QPoint(3 * steps, 2 * steps); }
  // What the drag completes to: the picture at the press with the cells of the moved nodes
  // mapped by one live pass of the lattice as it stands (the drags here move outward only, so
  // no node stops counting as moved on the way).
  std::unique_ptr<Snapshot> Completed(const Snapshot& pressed) {
    auto expected = std::make_unique<Snapshot>(pressed.picture);
    deform::RunLivePass(window->engine, window->sourceImage, expected->picture,
                        deform::PlanLivePass(window->nodes, window->cellMode, 400, 300));
    return expected;
  }
  // The screen bitmap equals a whole render of the picture.
  bool BitmapIsAWholeRender() {
    const platform::CDib& bitmap = *window->displayImage.raster.bitmap;
    std::vector<uint8_t> shown(bitmap.Bits(), bitmap.Bits() + bitmap.RowLength() * bitmap.Height());
    if (!window->RenderView(nullptr)) return false;
    const platform::CDib& full = *window->displayImage.raster.bitmap;
    return full.RowLength() * full.Height() == int64_t(shown.size()) && std::equal(shown.begin(), shown.end(), full.Bits());
  }
  int Block() const {
    const viewer::CViewRect& s = window->sourceRect;
    return viewer::CReducedLevels::BlockFor(s.right - s.left + 1, s.bottom - s.top + 1, int(window->screenRect.width),
                                            int(window->screenRect.height));
  }
  QPoint press;
};

// Far out, the moves write only the reduced level the view is drawn from: each changed level
// pixel holds the live pass's value at the pixel it stands for (the middle of its block), and
// the picture itself waits for the release, which completes it and draws the view as a whole
// render would.
TEST_F(DragView, FarOutTheMovesWriteTheLevelAndTheReleaseCompletesThePicture) {
  Prepare(3);
  const int b = Block();
  ASSERT_GE(b, viewer::CReducedLevels::kSmallestBlock);
  const Snapshot pressed(window->displayImage);
  const std::vector<uint8_t> before = BitmapBytes();
  PressAndMove();
  EXPECT_TRUE(window->session.DragPending());
  EXPECT_TRUE(SamePicture(window->displayImage, pressed.picture)) << "the picture waits";
  EXPECT_NE(BitmapBytes(), before) << "the view follows";
  const auto completed = Completed(pressed);
  const Snapshot& expected = *completed;
  const image::CImageRecord* level = window->reducedLevels.Level(window->displayImage, b);
  ASSERT_NE(level, nullptr);
  int changed = 0;
  for (int i = 0; i < level->width; ++i) {
    for (int j = 0; j < level->height; ++j) {
      const int x = i * b + b / 2, y = j * b + b / 2;
      if (x >= 400 || y >= 300) continue;
      const image::CImageRecord& e = expected.picture;
      if (e.red.data[x][y] == pressed.picture.red.data[x][y] && e.green.data[x][y] == pressed.picture.green.data[x][y] &&
          e.blue.data[x][y] == pressed.picture.blue.data[x][y]) {
        continue;
      }
      ++changed;
      ASSERT_EQ(level->red.data[i][j], e.red.data[x][y]) << i << "," << j;
      ASSERT_EQ(level->green.data[i][j], e.green.data[x][y]) << i << "," << j;
      ASSERT_EQ(level->blue.data[i][j], e.blue.data[x][y]) << i << "," << j;
    }
  }
  EXPECT_GT(changed, 10);
  RightRelease(Last());
  EXPECT_FALSE(window->session.DragPending());
  EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
  EXPECT_TRUE(BitmapIsAWholeRender());
}

// Zoomed in, the moves write only the part of the picture the view shows, as the live pass
// writes it there; the release completes the rest.
TEST_F(DragView, ZoomedInTheMovesWriteOnlyTheShownPart) {
  Prepare(0, 2);
  const viewer::CViewRect s = window->sourceRect;
  ASSERT_LT(s.right - s.left + 1, 400) << "only a part is shown";
  // Every cell moves, far past the view.
  window->settings.localness = 0.0;
  const Snapshot pressed(window->displayImage);
  PressAndMove();
  const auto completed = Completed(pressed);
  const Snapshot& expected = *completed;
  int outsideChanged = 0, insideChanged = 0;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 300; ++y) {
      const bool inside = x >= s.left && x <= s.right && y >= s.top && y <= s.bottom;
      const image::CImageRecord& shown = window->displayImage;
      const image::CImageRecord& want = inside ? expected.picture : pressed.picture;
      ASSERT_EQ(shown.red.data[x][y], want.red.data[x][y]) << x << "," << y << (inside ? " shown" : " hidden");
      ASSERT_EQ(shown.blue.data[x][y], want.blue.data[x][y]) << x << "," << y;
      const bool differs = expected.picture.red.data[x][y] != pressed.picture.red.data[x][y];
      (inside ? insideChanged : outsideChanged) += differs ? 1 : 0;
    }
  }
  EXPECT_GT(insideChanged, 0);
  EXPECT_GT(outsideChanged, 0) << "the drag reaches past the view";
  RightRelease(Last());
  EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
}

// Every reader of the picture that can come while the button is held sees the completed
// picture: the history (Undo then Redo), Finalize (whose Undo gives back what it finalized),
// a change of zoom or a fit, and Load (which then shows the new picture alone).
enum class Reader { undoRedo, finalize, zoomIn, zoomOut, fit, load };
struct ReaderCase {
  std::string name;
  Reader reader;
};
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
class DragReader : public DragView, public testing::WithParamInterface<ReaderCase> {};

TEST_P(DragReader, SeesTheCompletedPicture) {
  Prepare(3);
  const Snapshot pressed(window->displayImage);
  PressAndMove();
  ASSERT_TRUE(window->session.DragPending());
  const auto completed = Completed(pressed);
  const Snapshot& expected = *completed;
  switch (GetParam().reader) {
    case Reader::undoRedo:
      Command(ID_EDIT_UNDO);
      EXPECT_TRUE(SamePicture(window->displayImage, pressed.picture));
      Command(ID_EDIT_REDO);
      EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
      break;
    case Reader::finalize:
      Command(ID_FINALIZE);
      ASSERT_TRUE(window->finalized);
      Command(ID_EDIT_UNDO);
      EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
      break;
    case Reader::zoomIn:
    case Reader::zoomOut:
    case Reader::fit:
      Command(GetParam().reader == Reader::zoomIn ? ID_ZOOM_IN : GetParam().reader == Reader::zoomOut ? ID_ZOOM_OUT : ID_FIT_TO_WINDOW);
      EXPECT_FALSE(window->session.DragPending());
      EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
      EXPECT_TRUE(BitmapIsAWholeRender());
      break;
    case Reader::load: {
      const std::string path = scratch + "/other.bmp";
      WriteBmp(path, 300, 200, [](int x, int y) { return Rgb{x % 256, y % 256, 77}; });
      services.answerYes = true;
      LoadFile(path);
      EXPECT_EQ(window->displayImage.width, 300);
      EXPECT_FALSE(window->session.DragPending());
      RightRelease(Last());
      EXPECT_EQ(window->displayImage.green.data[10][20], 20.0f) << "the old drag is not laid on the new picture";
      EXPECT_EQ(window->displayImage.blue.data[150][100], 77.0f);
      return;
    }
  }
  RightRelease(Last());
  EXPECT_FALSE(window->session.DragPending());
}

INSTANTIATE_TEST_SUITE_P(Readers, DragReader,
                         testing::Values(ReaderCase{"UndoRedo", Reader::undoRedo}, ReaderCase{"Finalize", Reader::finalize},
                                         ReaderCase{"ZoomIn", Reader::zoomIn}, ReaderCase{"ZoomOut", Reader::zoomOut},
                                         ReaderCase{"Fit", Reader::fit}, ReaderCase{"Load", Reader::load}),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// After the release the original and back show the completed picture.
TEST_F(DragView, BeforeAndAfterShowTheCompletedPicture) {
  Prepare(3);
  const Snapshot pressed(window->displayImage);
  PressAndMove();
  const auto completed = Completed(pressed);
  const Snapshot& expected = *completed;
  RightRelease(Last());
  KeyPress(Qt::Key_Backslash);
  EXPECT_TRUE(window->showingOriginal);
  KeyRelease(Qt::Key_Backslash);
  EXPECT_FALSE(window->showingOriginal);
  EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
  EXPECT_TRUE(BitmapIsAWholeRender());
}

// The release completes in slices, letting messages through: a second press, Escape and a
// wheel zoom arriving then are refused or wait, the completion is not cut short, and the view
// is drawn from the completed picture at the end; Undo then gives the press's picture back.
TEST_F(DragView, InputDuringTheCompletionLeavesItWhole) {
  Prepare(3);
  window->engine.dispatchInterval = {};
  const Snapshot pressed(window->displayImage);
  PressAndMove();
  const auto completed = Completed(pressed);
  const Snapshot& expected = *completed;
  int pumps = 0;
  bool pressRefused = true;
  services.onPump = [&] {
    // Messages that arrive mid-completion, at every slice: a press of the right button (and its
    // release, as a person clicking), Escape, and once a wheel zoom.
    QMouseEvent down(QEvent::MouseButtonPress, press + QPoint(-20, -10), Client()->mapToGlobal(press + QPoint(-20, -10)),
                     Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Client(), &down);
    pressRefused = pressRefused && !window->dragging;
    window->dragging = false;
    SendKey(Qt::Key_Escape, Qt::NoModifier, true);
    SendKey(Qt::Key_Escape, Qt::NoModifier, false);
    if (pumps++ == 0) SendWheel(press, 120);
  };
  RightRelease(Last());
  services.onPump = nullptr;
  EXPECT_GT(pumps, 1);
  EXPECT_TRUE(pressRefused) << "the second press waits for the completion";
  EXPECT_TRUE(window->Exists());
  EXPECT_FALSE(window->session.DragPending());
  EXPECT_TRUE(SamePicture(window->displayImage, expected.picture));
  EXPECT_TRUE(BitmapIsAWholeRender());
  Command(ID_EDIT_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, pressed.picture));
}

}  // namespace
}  // namespace editortest
