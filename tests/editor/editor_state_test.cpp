// A new editor, the load step and its lattice rectangle, and the simple mode commands.

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "platform/DrawContext.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

// Checks the window before any picture is loaded: quad mode, a visible lattice, a fixed border, no
// nodes, and of the buttons tested only Configuration enabled; then it reads a band of the screen
// for the notice.
TEST_F(EditorTest, NewEditorShowsTheNoticeWithQuadModeVisibleLatticeAndDisabledCommands) {
  Settle();
  EXPECT_EQ(window->cellMode, deform::CellMode::quad);
  EXPECT_TRUE(window->latticeVisible);
  EXPECT_FALSE(window->borderMovable);
  EXPECT_FALSE(window->nodes);
  EXPECT_FALSE(ButtonEnabled(ID_UNDO));
  EXPECT_FALSE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
  EXPECT_FALSE(ButtonEnabled(ID_ZOOM_IN));
  EXPECT_TRUE(ButtonEnabled(ID_CONFIGURATION));
  EXPECT_TRUE(ButtonChecked(ID_QUAD_MODE));
  EXPECT_FALSE(ButtonChecked(ID_TRIANGLE_MODE));
  EXPECT_TRUE(ButtonChecked(ID_SHOW_HIDE_LATTICE));
  EXPECT_FALSE(ButtonChecked(ID_BORDER_TOGGLE));
  // The notice is black text on white in the middle of the client area.
  const platform::Rect client = window->GetClientRect();
  // The band is 16 rows by 240 columns around the client's centre, 3840 pixels. A pixel counts as
  // black when its channels sum below 300 (grey 99,99,99 sums to 297), so 50 dark and 500 pure
  // white pixels need only a little text on a mostly white ground.
  int black = 0, white = 0;
  for (int y = client.bottom / 2 - 8; y < client.bottom / 2 + 8; ++y) {
    for (int x = client.right / 2 - 120; x < client.right / 2 + 120; ++x) {
      const Rgb c = Screen(x, y);
      if (c.r + c.g + c.b < 300) ++black;
      if (c == Rgb{255, 255, 255}) ++white;
    }
  }
  EXPECT_GT(black, 50);
  EXPECT_GT(white, 500);
}

// The texts drawn through the text renderer, which still draws them.
class CRecordingText : public platform::CTextRenderer {
 public:
  explicit CRecordingText(platform::CTextRenderer* drawing) : drawing(drawing) {}
  // With no wrapped renderer, Measure returns a default point and Draw only records, so the
  // recorder still works when none was installed.
  platform::Point Measure(const std::string& text) override { return drawing ? drawing->Measure(text) : platform::Point{}; }
  void Draw(platform::CDib& bitmap, const platform::Rect& clip, const platform::Rect& box, const std::string& text,
            bool centre) override {
    // Texts are kept in call order, repeats included, before being passed on.
    drawn.push_back(text);
    if (drawing) drawing->Draw(bitmap, clip, box, text, centre);
  }
  platform::CTextRenderer* drawing;
  std::vector<std::string> drawn;
};

// The empty window says how to open a photo under its welcome, and stops saying it once a
// picture is shown.
TEST_F(EditorTest, TheEmptyWindowSaysHowToOpenAPhoto) {
  Settle();
  CRecordingText text(platform::TextRenderer());
  platform::SetTextRenderer(&text);
  // The recorder now draws for the whole program; a forced repaint sends the notice through it.
  window->Invalidate(true);
  Settle();
  // The welcome and the hint must arrive as one text joined by a newline, drawn in one call, not
  // as two separate draws.
  const std::string expected = std::string(editor::kWelcomeNotice) + "\n" + editor::kOpenPhotoHint;
  EXPECT_NE(std::find(text.drawn.begin(), text.drawn.end(), expected), text.drawn.end());
  EXPECT_NE(std::string(editor::kOpenPhotoHint).find("Ctrl+O"), std::string::npos);
  EXPECT_NE(std::string(editor::kOpenPhotoHint).find("drop"), std::string::npos);
  LoadPattern(120, 90);
  // Cleared so that only what is drawn after the picture loads is searched.
  text.drawn.clear();
  window->Invalidate(true);
  Settle();
  EXPECT_EQ(std::find(text.drawn.begin(), text.drawn.end(), expected), text.drawn.end());
  // Puts back the renderer that was wrapped, since the recorder is a local that ends with this
  // test.
  platform::SetTextRenderer(text.drawing);
}

// A picture size and the lattice rectangle expected for it, in pixels, with right and bottom
// inclusive.
struct LatticeRectCase {
  int width, height;
  int left, top, right, bottom;
};

class LoadedLattice : public EditorTest, public ::testing::WithParamInterface<LatticeRectCase> {};

TEST_P(LoadedLattice, CoversTheMiddleThreeFifthsLaidFlat) {
  const LatticeRectCase c = GetParam();
  LoadPattern(c.width, c.height);
  ASSERT_TRUE(window->displayImage.valid);
  EXPECT_EQ(window->latticeRect.left, c.left);
  EXPECT_EQ(window->latticeRect.top, c.top);
  EXPECT_EQ(window->latticeRect.right, c.right);
  EXPECT_EQ(window->latticeRect.bottom, c.bottom);
  // Nodes are numbered from 1 to 32 on each axis, so the first and last nodes sit on the
  // rectangle's corners; with 200 wide the spacing is (159 - 40) / 31, about 3.84.
  ASSERT_EQ(window->PointsX(), 32);
  ASSERT_EQ(window->PointsY(), 32);
  EXPECT_DOUBLE_EQ(Node(1, 1).x, c.left);
  EXPECT_DOUBLE_EQ(Node(32, 32).x, c.right);
  EXPECT_DOUBLE_EQ(Node(32, 32).y, c.bottom);
  EXPECT_NEAR(Node(2, 1).x - Node(1, 1).x, (c.right - c.left) / 31.0, 1e-9);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text, editor::kLoadHelpMessage);
  EXPECT_TRUE(window->sourceImage.valid);
  EXPECT_EQ(window->sourceImage.width, c.width);
  EXPECT_FALSE(ButtonEnabled(ID_UNDO));
  EXPECT_FALSE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
}

// Each rectangle starts a fifth in and spans three fifths, less one: width 200 gives left 40 and
// right 40 + 120 - 1 = 159, height 100 gives 20 and 79, and 40 by 40 gives 8 and 31.
INSTANTIATE_TEST_SUITE_P(Sizes, LoadedLattice,
                         ::testing::Values(LatticeRectCase{200, 100, 40, 20, 159, 79},
                                           LatticeRectCase{100, 50, 20, 10, 79, 39},
                                           LatticeRectCase{40, 40, 8, 8, 31, 31}));

TEST_F(EditorTest, ModeButtonsChangeOnlyTheOverlay) {
  LoadPattern(200, 100);
  const Snapshot shown(window->displayImage), source(window->sourceImage);
  const image::CRasterImage& raster = window->displayImage.raster;
  ASSERT_NE(raster.Pixels(), nullptr);
  // Copies the whole bitmap, widthBytes per row times the rows, so the final check can show the
  // mode changes never wrote into it; raster is a reference and is read again at the end.
  const std::vector<uint8_t> bitmap(raster.Pixels(),
                                    raster.Pixels() + size_t(raster.description.widthBytes) * size_t(raster.height));
  ClickToolButton(ID_TRIANGLE_MODE);
  EXPECT_EQ(window->cellMode, deform::CellMode::triangle);
  EXPECT_TRUE(ButtonChecked(ID_TRIANGLE_MODE));
  EXPECT_FALSE(ButtonChecked(ID_QUAD_MODE));
  ClickToolButton(ID_SMOOTH_MODE);
  EXPECT_EQ(window->cellMode, deform::CellMode::smooth);
  EXPECT_TRUE(ButtonChecked(ID_SMOOTH_MODE));
  EXPECT_FALSE(ButtonChecked(ID_TRIANGLE_MODE));
  ClickToolButton(ID_QUAD_MODE);
  EXPECT_EQ(window->cellMode, deform::CellMode::quad);
  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  EXPECT_FALSE(window->latticeVisible);
  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  EXPECT_TRUE(window->latticeVisible);
  ClickToolButton(ID_BORDER_TOGGLE);
  EXPECT_TRUE(window->borderMovable);
  EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
  EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), raster.Pixels()))
      << "the overlay is drawn over the screen, not into the picture's bitmap";
}

// The Lattice menu's entries choose the mode as the toolbar's buttons do, and the toolbar shows it.
TEST_F(EditorTest, TheLatticeMenuChoosesTheCellMode) {
  LoadPattern(200, 100);
  QMenu* lattice = nullptr;
  for (QAction* menu : window->Frame()->menuBar()->actions()) {
    // Menu titles carry & accelerator markers, so they are stripped before comparing; entries
    // below are compared by exact text.
    if (menu->text().remove(QChar('&')) == "Lattice") lattice = menu->menu();
  }
  ASSERT_NE(lattice, nullptr);
  struct Entry {
    const char* text;
    deform::CellMode mode;
    unsigned button;
  };
  for (const Entry& entry : {Entry{"Smooth Mode", deform::CellMode::smooth, ID_SMOOTH_MODE},
                             Entry{"Triangle Mode", deform::CellMode::triangle, ID_TRIANGLE_MODE},
                             Entry{"Quad Mode", deform::CellMode::quad, ID_QUAD_MODE}}) {
    QAction* found = nullptr;
    for (QAction* action : lattice->actions()) {
      if (action->text() == entry.text) found = action;
    }
    ASSERT_NE(found, nullptr) << entry.text;
    // Settle lets the window handle the triggered command before its state is read.
    found->trigger();
    Settle();
    EXPECT_EQ(window->cellMode, entry.mode) << entry.text;
    // Exactly one of the three mode buttons is checked, the one matching the entry.
    for (unsigned button : {ID_QUAD_MODE, ID_TRIANGLE_MODE, ID_SMOOTH_MODE}) {
      EXPECT_EQ(ButtonChecked(button), button == entry.button) << entry.text;
    }
  }
}

TEST_F(EditorTest, HelpAboutRunsTheAboutBoxModally) {
  QString title;
  QTimer closer;
  closer.setInterval(20);
  // Command does not return while the modal About box runs, so this timer, every 20 ms, finds any
  // visible modal top-level window, keeps its title and closes it.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->isModal()) {
        title = top->windowTitle();
        top->close();
      }
    }
  });
  closer.start();
  Command(ID_HELP_ABOUT);
  closer.stop();
  EXPECT_EQ(title, "About Meshmorph");
}

}  // namespace
}  // namespace editortest
