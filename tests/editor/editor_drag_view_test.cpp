// A drag computes what the view shows, and the picture is completed on release and before
// anything else reads it: what the view shows during the drag, the completed picture, every
// reader of the picture during a drag, and input arriving while the release completes.

#include <algorithm>
#include <cmath>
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
  // A 400 by 300 pattern at 1/2, zoomed out by zoomOuts steps more (3: 1/5) or in by zoomIns;
  // any zoom out is drawn from a reduced level.
  void Prepare(int zoomOuts, int zoomIns = 0, bool thinLines = false) {
    if (thinLines) {
      // Dark lines one pixel wide, 5 and 7 pixels apart, across the blocks of any level.
      lastPath = scratch + "/lines.bmp";
      WriteBmp(lastPath, 400, 300, [](int x, int y) {
        return x % 5 == 0 || y % 7 == 0 ? Rgb{30, 30, 120} : Rgb{255, 255, 255};
      });
      LoadFile(lastPath);
    } else {
      LoadPattern(400, 300);
    }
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
  // Over the blocks whole inside the picture that the drag changes from pressed to e (the
  // completed picture): how far the kept level is from e's block means, and how far one pixel
  // of each block (its middle) is, summed over the colours.
  void LevelErrors(const image::CImageRecord& e, const image::CImageRecord& pressedPicture, int b, int& changed,
                   double& levelError, double& onePixelError) {
    const image::CImageRecord* level = window->reducedLevels.Level(window->displayImage, b);
    if (!level) return;
    for (int i = 0; (i + 1) * b <= 400; ++i) {
      for (int j = 0; (j + 1) * b <= 300; ++j) {
        const image::CSamplePlane<float>* planes[3][2] = {{&e.red, &pressedPicture.red},
                                                           {&e.green, &pressedPicture.green},
                                                           {&e.blue, &pressedPicture.blue}};
        const image::CSamplePlane<float>* levelPlanes[3] = {&level->red, &level->green, &level->blue};
        bool differs = false;
        double means[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
          for (int x = i * b; x < (i + 1) * b; ++x) {
            for (int y = j * b; y < (j + 1) * b; ++y) {
              means[c] += planes[c][0]->data[x][y];
              differs = differs || planes[c][0]->data[x][y] != planes[c][1]->data[x][y];
            }
          }
          means[c] /= double(b * b);
        }
        if (!differs) continue;
        ++changed;
        for (int c = 0; c < 3; ++c) {
          levelError += std::abs(levelPlanes[c]->data[i][j] - means[c]);
          onePixelError += std::abs(planes[c][0]->data[i * b + b / 2][j * b + b / 2] - means[c]);
        }
      }
    }
  }
  // The starting picture's means the drag maps from are those worked out afresh from it.
  bool CommittedMeansAreFresh(int b) {
    viewer::CReducedLevels fresh;
    const image::CImageRecord* want = fresh.Level(window->sourceImage, b);
    const image::CImageRecord* have = window->committedLevels.Level(window->sourceImage, b);
    return want && have && SamePicture(*have, *want);
  }
  int Block() const {
    const viewer::CViewRect& s = window->sourceRect;
    return viewer::CReducedLevels::BlockFor(s.right - s.left + 1, s.bottom - s.top + 1, int(window->screenRect.width),
                                            int(window->screenRect.height));
  }
  QPoint press;
};

// Far out, the moves write only the reduced level the view is drawn from, mapping the cells
// from the block means of the starting picture; the picture itself waits for the release,
// which completes it and draws the view as a whole render would. The level during the drag
// follows the means the view shows after the release more closely than one pixel of each block
// would (thin lines do not break up while the button is held).
// At 1/2, 1/3 and 1/5.
class FarOutDrag : public DragView, public ::testing::WithParamInterface<int> {};
TEST_P(FarOutDrag, TheMovesWriteTheLevelAndTheReleaseCompletesThePicture) {
  Prepare(GetParam(), 0, true);
  const int b = Block();
  ASSERT_EQ(b, GetParam() + 2);
  const Snapshot pressed(window->displayImage);
  const std::vector<uint8_t> before = BitmapBytes();
  PressAndMove();
  EXPECT_TRUE(window->session.DragPending());
  EXPECT_TRUE(SamePicture(window->displayImage, pressed.picture)) << "the picture waits";
  EXPECT_NE(BitmapBytes(), before) << "the view follows";
  const auto completed = Completed(pressed);
  const image::CImageRecord& e = completed->picture;
  int changed = 0;
  double levelError = 0.0, onePixelError = 0.0;
  LevelErrors(e, pressed.picture, b, changed, levelError, onePixelError);
  // Over these 1-px lines the means mapped from the starting picture's means stay within about
  // a fifth of one pixel a block's error from blocks of 4 on; means of another picture give
  // about a third. Blocks of 2 and 3 are about a screen pixel, and the means move by whole
  // blocks: they stay within twice the error of one pixel a block (1.4-1.8 times), while
  // mapping one pixel of each block of the starting picture gives 4 times.
  const double bound = b >= 4 ? 0.25 : 2.0;
  EXPECT_LT(levelError, bound * onePixelError) << changed << " blocks changed";
  EXPECT_GT(changed, 10);
  EXPECT_TRUE(CommittedMeansAreFresh(b)) << "taken from the level shown at the press";
  RightRelease(Last());
  EXPECT_FALSE(window->session.DragPending());
  EXPECT_TRUE(SamePicture(window->displayImage, e));
  EXPECT_TRUE(BitmapIsAWholeRender());
  // A second drag over the picture the first one changed still maps from the starting
  // picture's means, not from the means shown.
  window->committedLevels.Clear();
  PressAndMove();
  EXPECT_TRUE(CommittedMeansAreFresh(b));
  RightRelease(Last());
}
INSTANTIATE_TEST_SUITE_P(ZoomOuts, FarOutDrag, ::testing::Values(0, 1, 3), [](const ::testing::TestParamInfo<int>& info) {
  return "Block" + std::to_string(info.param + 2);
});

// After a finalize the far-out drag maps from the means of the finalized picture, not from
// those of the picture loaded.
TEST_F(DragView, FarOutAfterAFinalizeTheMeansAreThoseOfTheNewStartingPicture) {
  Prepare(3, 0, true);
  const int b = Block();
  PressAndMove(12);
  RightRelease(Last(12));
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  const Snapshot pressed(window->displayImage);
  press = ClientOf(200, 150);
  RightPress(press);
  for (int k = 1; k <= 4; ++k) MouseMove(press + QPoint(-3 * k, -2 * k), Qt::RightButton);
  ASSERT_TRUE(window->session.DragPending());
  const auto completed = Completed(pressed);
  int changed = 0;
  double levelError = 0.0, onePixelError = 0.0;
  LevelErrors(completed->picture, pressed.picture, b, changed, levelError, onePixelError);
  EXPECT_GT(changed, 10);
  EXPECT_LT(levelError, 0.25 * onePixelError) << changed << " blocks changed";
  RightRelease(press + QPoint(-12, -8));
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
