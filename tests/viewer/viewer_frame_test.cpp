// The viewer's frame: status bar and toolbar as created, the hidden progress control and
// cancel button, full screen, the keys the window takes first, and closing.

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QAction>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "ViewerTestSupport.h"
#include "platform/qt/Dialog.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

using ViewerFrame = ViewerTest;

// Before a load the panes that describe a picture are empty, not placeholders, and each pane
// is wide enough for the longest text it shows.
TEST_F(ViewerFrame, StatusBarBeforeAnyImage) {
  const char* texts[viewer::kPaneCount] = {"", "", "", "", "", "", "", "written by", "orvik"};
  const char* longest[viewer::kPaneCount] = {"",         "-12345",     "-12345", "255,255,255",
                                             "",         "zm:1/235",   "localness 0.000488, reach 1234 image px",
                                             "written by", "orvik"};
  for (int i = 0; i < viewer::kPaneCount; ++i) {
    EXPECT_EQ(Pane(i), texts[i]) << "pane " << i;
    unsigned id = 99, style = 0;
    int width = -1;
    window->statusBar.GetPaneInfo(i, id, style, width);
    EXPECT_EQ(id, unsigned(i));
    if (i != viewer::kPathPane && i != viewer::kSwatchPane) {
      EXPECT_GE(width, window->statusBar.TextWidth(longest[i])) << "pane " << i;
    }
  }
  // Moving over the empty window writes no read-out.
  MouseMove(ViewCentre());
  EXPECT_EQ(Pane(kPixelXPane), "");
  EXPECT_EQ(Pane(kColourPane), "");
  unsigned id, style;
  int width;
  window->statusBar.GetPaneInfo(0, id, style, width);
  EXPECT_TRUE(style & platform::SBPS_STRETCH);
  window->statusBar.GetPaneInfo(4, id, style, width);
  EXPECT_TRUE(style & platform::SBPS_OWNERDRAW);
  EXPECT_EQ(window->statusBar.GetPaneItemData(4), 0u) << "an empty swatch";
  const platform::Rect outer = window->GetWindowRect(), client = window->GetClientRect();
  EXPECT_GT(client.Width(), 0);
  EXPECT_GT(client.Height(), 0);
  EXPECT_GE(outer.Width(), client.Width()) << "the window holds its client area";
  EXPECT_GE(outer.Height(), client.Height());
  EXPECT_EQ(window->Frame()->windowTitle().toStdString(), "Meshmorph 1.0 by ORVIK");
}

TEST_F(ViewerFrame, ProgressAndCancelStayHiddenOverTheirPanes) {
  LoadPattern(16, 12);
  for (const auto& size : {std::pair{400, 300}, std::pair{620, 340}, std::pair{300, 220}}) {
    ResizeClient(size.first, size.second);
    const platform::Rect pane6 = window->statusBar.GetItemRect(kProgressPane), pane7 = window->statusBar.GetItemRect(kCancelPane);
    EXPECT_EQ(window->progressCtrl.GetRect().left, pane6.left);
    EXPECT_EQ(window->progressCtrl.GetRect().right, pane6.right);
    EXPECT_EQ(window->progressCtrl.GetRect().top, pane6.top);
    EXPECT_EQ(window->cancelButton.GetRect().left, pane7.left);
    EXPECT_EQ(window->cancelButton.GetRect().right, pane7.right);
    EXPECT_FALSE(window->progressCtrl.IsVisible());
    EXPECT_FALSE(window->cancelButton.IsVisible());
    // The status bar lies along the bottom, the view between it and the toolbar.
    EXPECT_EQ(window->statusBar.GetWindowRect().bottom, size.second);
    EXPECT_EQ(window->viewArea.bottom, window->statusBar.GetWindowRect().top - 1);
    EXPECT_EQ(window->viewArea.top, window->toolBar.GetWindowRect().bottom);
    EXPECT_EQ(window->viewArea.right, size.first - 1);
  }
}

// The first sixteen places as they always were, then the follow toggle, and after a separator
// the brushes and Mirror Drags.
TEST_F(ViewerFrame, ToolbarHoldsTwentySixButtonsWithTheirTips) {
  const unsigned order[26] = {32774, 32776, 32775, 32785, 32778, 32780, 32789, 32781, 32788,
                              32795, 32790, 32786, 32792, 32791, 32793, 32794, 32796, 32773,
                              32868, 32860, 32861, 32862, 32863, 32864, 32865, 32866};
  ASSERT_EQ(window->toolBar.ButtonCount(), 26);
  auto* bar = static_cast<QToolBar*>(window->toolBar.Widget());
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(window->toolBar.GetItemID(i), order[i]) << "position " << i + 1;
    const bool separator = viewer::IsSeparatorCommand(order[i]);
    EXPECT_EQ(window->toolBar.GetButtonStyle(i) & platform::TBBS_SEPARATOR, separator ? platform::TBBS_SEPARATOR : 0u);
    if (separator) continue;
    const std::string tip = viewer::LoadString(order[i]);
    EXPECT_FALSE(tip.empty());
    QWidget* button = bar->widgetForAction(window->toolBar.Action(i));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName().toStdString(), tip);
    platform::ToolTipRequest request;
    request.id = order[i];
    window->SendMessage(platform::WM_NOTIFY, order[i], reinterpret_cast<intptr_t>(&request));
    EXPECT_TRUE(request.answered);
    EXPECT_EQ(request.text, tip);
  }
  EXPECT_EQ(viewer::LoadString(viewer::ID_BORDER_TOGGLE), "Enabling/Disabling Border To Move");
  platform::ToolTipRequest unknown;
  unknown.id = 12345;
  window->SendMessage(platform::WM_NOTIFY, 12345, reinterpret_cast<intptr_t>(&unknown));
  EXPECT_TRUE(unknown.answered);
  EXPECT_EQ(unknown.text, "") << "a command without a string gets empty text";
  for (unsigned command : {viewer::ID_ZOOM_IN, viewer::ID_ZOOM_1X, viewer::ID_ZOOM_OUT}) {
    EXPECT_TRUE(window->toolBar.GetButtonStyle(window->toolBar.CommandToIndex(command)) & platform::TBBS_DISABLED);
  }
}

// What a screen reader finds: the status bar by its role, the toolbar's separators as
// separators rather than nameless buttons, and every button by its name.
TEST_F(ViewerFrame, AssistiveTechnologySeesTheBarsByTheirRoles) {
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window->statusBar.Widget());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name).toStdString(), "status bar");
  auto* bar = static_cast<QToolBar*>(window->toolBar.Widget());
  for (int i = 0; i < window->toolBar.ButtonCount(); ++i) {
    QWidget* item = bar->widgetForAction(window->toolBar.Action(i));
    ASSERT_NE(item, nullptr) << "position " << i + 1;
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(shown, nullptr) << "position " << i + 1;
    if (viewer::IsSeparatorCommand(window->toolBar.GetItemID(i))) {
      EXPECT_EQ(shown->role(), QAccessible::Separator) << "position " << i + 1;
    } else {
      EXPECT_EQ(shown->role(), QAccessible::Button) << "position " << i + 1;
      EXPECT_FALSE(shown->text(QAccessible::Name).isEmpty()) << "position " << i + 1;
    }
  }
}

TEST_F(ViewerFrame, ButtonStylesMapOntoTheButtons) {
  platform::CToolBar& bar = window->toolBar;
  const int lattice = bar.CommandToIndex(viewer::ID_SHOW_HIDE_LATTICE);
  const int quad = bar.CommandToIndex(viewer::ID_QUAD_MODE), triangle = bar.CommandToIndex(viewer::ID_TRIANGLE_MODE);
  bar.SetButtonStyle(lattice, platform::TBBS_CHECKBOX | platform::TBBS_CHECKED);
  bar.SetButtonStyle(quad, platform::TBBS_CHECKGROUP | platform::TBBS_CHECKED);
  bar.SetButtonStyle(triangle, platform::TBBS_CHECKGROUP);
  ClickToolButton(viewer::ID_SHOW_HIDE_LATTICE);
  EXPECT_FALSE(bar.GetButtonStyle(lattice) & platform::TBBS_CHECKED) << "a check box toggles itself";
  ClickToolButton(viewer::ID_TRIANGLE_MODE);
  EXPECT_TRUE(bar.GetButtonStyle(triangle) & platform::TBBS_CHECKED) << "the clicked radio button is checked";
  EXPECT_FALSE(bar.GetButtonStyle(quad) & platform::TBBS_CHECKED) << "and its neighbour is not";
  bar.SetButtonStyle(quad, 0);
  EXPECT_EQ(bar.GetButtonStyle(quad), 0u);
  EXPECT_TRUE(bar.Action(quad)->isEnabled());
  bar.SetButtonStyle(quad, platform::TBBS_DISABLED);
  EXPECT_FALSE(bar.Action(quad)->isEnabled());
}

TEST_F(ViewerFrame, EnterTogglesFullScreen) {
  const platform::WindowPlacement before = window->GetWindowPlacement();
  KeyClick(Qt::Key_Return);
  const platform::Point screen = platform::ScreenSize();
  EXPECT_TRUE(window->fullScreen);
  EXPECT_EQ(window->GetClientRect().Width(), screen.x);
  EXPECT_EQ(window->GetClientRect().Height(), screen.y);
  // The offscreen platform shifts a moved frame by its 2-pixel border once it settles.
  EXPECT_NEAR(window->GetWindowRect().left, -4, 2);
  EXPECT_NEAR(window->GetWindowRect().top, -42, 2);
  EXPECT_FALSE(window->Ended()) << "Enter never closes the dialog";
  EXPECT_EQ(window->viewArea.right, screen.x - 1);

  KeyClick(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(window->fullScreen);
  const platform::WindowPlacement after = window->GetWindowPlacement();
  EXPECT_EQ(after.normal.left, before.normal.left);
  EXPECT_EQ(after.normal.top, before.normal.top);
  EXPECT_EQ(after.normal.Width(), before.normal.Width());
  EXPECT_EQ(after.normal.Height(), before.normal.Height());
  EXPECT_EQ(window->GetClientRect().Width(), 400);
}

// F11, as other programs have it, and the View menu's entry toggle full screen as Enter does.
TEST_F(ViewerFrame, F11AndTheMenuToggleFullScreen) {
  const platform::Point screen = platform::ScreenSize();
  KeyClick(Qt::Key_F11);
  EXPECT_TRUE(window->fullScreen);
  EXPECT_EQ(window->GetClientRect().Width(), screen.x);
  KeyClick(Qt::Key_F11);
  EXPECT_FALSE(window->fullScreen);
  EXPECT_EQ(window->GetClientRect().Width(), 400);
  Command(viewer::ID_FULL_SCREEN);
  EXPECT_TRUE(window->fullScreen);
  KeyClick(Qt::Key_Return);
  EXPECT_FALSE(window->fullScreen);
}

TEST_F(ViewerFrame, ClientSizeIsClampedOutsideFullScreen) {
  EXPECT_TRUE(window->SetClientSize(100, 50));
  EXPECT_EQ(window->GetClientRect().Width(), 250);
  EXPECT_EQ(window->GetClientRect().Height(), 180);
  window->maxClientSize = {500, 400};
  EXPECT_TRUE(window->SetClientSize(5000, 5000));
  EXPECT_EQ(window->GetClientRect().Width(), 500);
  EXPECT_EQ(window->GetClientRect().Height(), 400);
}

// Without a remembered size the first window takes about two thirds of the screen, centred,
// and never less than its designed size; a remembered size is kept. (The ctest entry
// viewer_first_size_on_a_wide_screen runs this on a 1920 by 1080 screen.)
TEST_F(ViewerFrame, TheFirstWindowTakesTwoThirdsOfTheScreenUnlessASizeIsRemembered) {
  const platform::Point screen = platform::ScreenSize();
  const platform::Point designed = platform::DialogUnitsToPixels(654, 436);
  const auto open = [this] {
    window.reset();
    window = std::make_unique<viewer::CViewerDlg>(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR,
                                                  viewer::IDI_MAIN_ICON);
    EXPECT_TRUE(window->Create());
    Settle();
    return window->GetWindowRect();
  };
  platform::Rect first = open();
  const int width = std::min(std::max(designed.x, screen.x * 2 / 3), screen.x);
  // Give or take the frame around it.
  EXPECT_NEAR(first.Width(), width, 8) << "screen " << screen.x << " x " << screen.y;
  EXPECT_GE(first.Height(), std::min(screen.y * 2 / 3, screen.y - 60));
  EXPECT_LE(first.Height(), std::max(screen.y * 2 / 3, designed.y + 80) + 8);
  EXPECT_NEAR(first.left + first.Width() / 2, screen.x / 2, 40) << "centred";

  services.WriteSetting(viewer::kWindowSetting, "100 80 700 530");
  open();
  EXPECT_EQ(window->GetWindowPlacement().normal.Width(), 600);
  EXPECT_EQ(window->GetWindowPlacement().normal.Height(), 450);
}

TEST_F(ViewerFrame, EscapeClosesTheWindow) {
  LoadPattern(16, 12);
  KeyClick(Qt::Key_Escape);
  EXPECT_TRUE(window->Ended());
  EXPECT_EQ(window->Result(), platform::IDCANCEL);
  EXPECT_FALSE(window->Frame()->isVisible());
}

TEST_F(ViewerFrame, ShiftAndControlAreHeldUntilReleased) {
  QTest::keyPress(Client(), Qt::Key_Shift);
  Settle();
  EXPECT_TRUE(window->shiftHeld);
  QTest::keyPress(Client(), Qt::Key_Control);
  Settle();
  EXPECT_TRUE(window->ctrlHeld);
  QTest::keyRelease(Client(), Qt::Key_Shift);
  Settle();
  EXPECT_FALSE(window->shiftHeld);
  EXPECT_TRUE(window->ctrlHeld);
  QTest::keyRelease(Client(), Qt::Key_Control);
  Settle();
  EXPECT_FALSE(window->ctrlHeld);
}

TEST_F(ViewerFrame, PaintingCopiesTheBitmapIntoTheView) {
  LoadPattern(64, 48);
  // Dirty the surface, then let a paint message repair it from the bitmap.
  {
    auto dc = window->GetDC();
    dc->FillSolidRect(window->GetClientRect(), platform::MakeRgb(1, 2, 3));
  }
  window->Invalidate(true);
  Settle();
  const int left = window->screenRect.left, top = window->screenRect.top;
  EXPECT_EQ(Screen(left, top), PatternColour(0, 0));
  EXPECT_EQ(Screen(left + 63, top + 47), PatternColour(63, 47));
  EXPECT_NE(Screen(left - 1, top), (Rgb{1, 2, 3})) << "outside the image the background shows";
  EXPECT_NE(Screen(left + 64, top), PatternColour(63, 0));
}

// A path too long for its pane keeps its end in sight, where a notice about the picture is, and
// the pane's tooltip shows the whole text; a text that fits has no tooltip.
TEST_F(ViewerFrame, ALongStatusTextShowsItsEndAndItsTooltipShowsItAll) {
  ResizeClient(900, 300);
  QWidget* bar = window->statusBar.Widget();
  const platform::Rect pane = window->statusBar.GetItemRect(viewer::kPathPane);
  ASSERT_GT(pane.right - pane.left, 100);
  const QPoint middle((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
  const std::string folder = "/home/somebody/Pictures/holidays/2026/the-long-summer-at-the-sea/";
  auto shown = [&](const std::string& text) {
    window->statusBar.SetPaneText(viewer::kPathPane, text);
    return bar->grab(QRect(pane.left, pane.top, pane.right - pane.left, pane.bottom - pane.top)).toImage();
  };
  const QImage first = shown(folder + "beach.webp; only the first frame was loaded");
  const QImage other = shown(folder + "beach.webp; written with 8 bits per channel");
  EXPECT_NE(first, other) << "the texts differ only at their ends, which must show";

  auto tooltip = [&] {
    QHelpEvent help(QEvent::ToolTip, middle, bar->mapToGlobal(middle));
    QApplication::sendEvent(bar, &help);
    // The bar ignores a request it has no tip for.
    return help.isAccepted() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(tooltip(), folder + "beach.webp; written with 8 bits per channel");
  window->statusBar.SetPaneText(viewer::kPathPane, "beach.webp");
  EXPECT_EQ(tooltip(), "");
  QToolTip::hideText();
}

}  // namespace
}  // namespace viewertest
