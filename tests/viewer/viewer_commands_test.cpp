// The viewer's commands: Load and Save with their failures, the zooms' edge cases, Exit, the
// cancel button and the centred notice.

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <filesystem>
#include <fstream>

#include "ViewerTestSupport.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

class ViewerCommands : public ViewerTest {
 protected:
  bool ZoomButtonsEnabled() const {
    for (unsigned command : {viewer::ID_ZOOM_IN, viewer::ID_ZOOM_1X, viewer::ID_ZOOM_OUT}) {
      if (window->toolBar.GetButtonStyle(window->toolBar.CommandToIndex(command)) & platform::TBBS_DISABLED) return false;
    }
    return true;
  }
  // What the screen shows of the image at zoom 1, compared pixel by pixel.
  int WrongPixelsAtZoomOne(int width, int height) const {
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!(Screen(window->screenRect.left + x, window->screenRect.top + y) == PatternColour(x, y))) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(ViewerCommands, LoadShowsTheImageAtZoomOne) {
  EXPECT_FALSE(ZoomButtonsEnabled());
  LoadPattern(64, 48);
  EXPECT_TRUE(ZoomButtonsEnabled());
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);
  // Centred in the view.
  EXPECT_NEAR(window->screenRect.cx, window->viewArea.cx, 1.0);
  EXPECT_NEAR(window->screenRect.cy, window->viewArea.cy, 1.0);
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_TRUE(services.dialogs[0].open);
  EXPECT_EQ(services.dialogs[0].defaultExtension, "bmp");
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(ViewerCommands, LoadFromTheMenuReplacesTheImage) {
  LoadPattern(64, 48);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  const std::string second = scratch / "second.bmp";
  WriteBmp(second, 30, 20, [](int x, int y) { return Rgb{x, y, 200}; });
  services.QueueDialogAnswer(second);
  for (QAction* action : window->Frame()->menuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == "Load") action->trigger();
  }
  Settle();
  EXPECT_EQ(window->displayImage.width, 30);
  EXPECT_EQ(Pane(kPathPane), second);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_EQ(Screen(window->screenRect.left + 29, window->screenRect.top + 19), (Rgb{29, 19, 200}));
}

TEST_F(ViewerCommands, CancelledLoadChangesNothing) {
  LoadPattern(64, 48);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  services.QueueDialogAnswer(std::nullopt);
  Command(viewer::ID_FILE_LOAD);
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(Pane(kZoomPane), "zm:2");
  EXPECT_EQ(window->displayImage.width, 64);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.beeps.empty());
}

TEST_F(ViewerCommands, UnreadableFileIsNamedAndThePictureStays) {
  LoadPattern(64, 48);
  const std::string broken = scratch / "broken.bmp";
  std::ofstream(broken) << "this is not a picture";
  LoadFile(broken);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Could not read the image file\n" + broken);
  EXPECT_EQ(window->displayImage.width, 64);
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);
}

TEST_F(ViewerCommands, SaveWithoutAnImageSaysSo) {
  Command(viewer::ID_FILE_SAVE);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Nothing to save!");
  EXPECT_TRUE(services.dialogs.empty()) << "no file dialog";
}

TEST_F(ViewerCommands, SaveWhileMagnifiedWritesTheWholeImage) {
  LoadPattern(90, 70);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(Pane(kZoomPane), "zm:3");
  const std::string target = scratch / "saved";  // typed without extension: gets ".bmp"
  services.QueueDialogAnswer(target);
  Command(viewer::ID_FILE_SAVE);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  ASSERT_EQ(services.dialogs.size(), 2u);
  EXPECT_FALSE(services.dialogs[1].open);
  ASSERT_TRUE(std::filesystem::exists(target + ".bmp"));
  // Read back through the viewer itself: every pixel of the full-size image.
  LoadFile(target + ".bmp");
  ASSERT_EQ(window->displayImage.width, 90);
  ASSERT_EQ(window->displayImage.height, 70);
  EXPECT_EQ(WrongPixelsAtZoomOne(90, 70), 0);
}

TEST_F(ViewerCommands, FailedSaveIsNamedAndCancelledSaveIsSilent) {
  LoadPattern(16, 12);
  const std::string unwritable = scratch / "missing-folder/out.bmp";
  services.QueueDialogAnswer(unwritable);
  Command(viewer::ID_FILE_SAVE);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Could not write the image file\n" + unwritable);
  EXPECT_FALSE(std::filesystem::exists(unwritable));

  services.QueueDialogAnswer(std::nullopt);
  Command(viewer::ID_FILE_SAVE);
  EXPECT_EQ(services.messages.size(), 1u) << "a cancelled dialog stays silent";
  EXPECT_EQ(WrongPixelsAtZoomOne(16, 12), 0);
}

TEST_F(ViewerCommands, ZoomOneWithoutAnImageOnlyBeeps) {
  ClickToolButton(viewer::ID_ZOOM_1X);  // disabled: the click does nothing
  EXPECT_TRUE(services.beeps.empty());
  Command(viewer::ID_ZOOM_1X);
  ASSERT_EQ(services.beeps.size(), 1u);
  EXPECT_EQ(services.beeps[0].frequencyHz, 3333);
  EXPECT_EQ(services.beeps[0].durationMs, 33);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_FALSE(window->ImageShown());
}

TEST_F(ViewerCommands, ExitEndsTheRun) {
  for (QAction* action : window->Frame()->menuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == "Exit") action->trigger();
  }
  Settle();
  EXPECT_TRUE(window->Ended());
  EXPECT_EQ(window->Result(), 0);
}

TEST_F(ViewerCommands, CancelButtonOnlyClearsBusy) {
  LoadPattern(16, 12);
  window->busy = true;
  Command(viewer::IDC_CANCEL_BUTTON);
  EXPECT_FALSE(window->busy);
  EXPECT_FALSE(window->Ended());
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_FALSE(window->cancelButton.IsVisible());
  EXPECT_FALSE(window->progressCtrl.IsVisible());
}

TEST_F(ViewerCommands, TwoLineNoticeIsCentredAsABlock) {
  const platform::Rect client = window->GetClientRect();
  const Rgb background{platform::RedOf(window->BackgroundColour()), platform::GreenOf(window->BackgroundColour()),
                       platform::BlueOf(window->BackgroundColour())};
  window->DrawCentredMessage("Wait\nThis second line is longer", nullptr);
  // Rows and columns touched by the notice's white boxes, per line.
  int top = client.bottom, bottom = -1, left = client.right, right = -1;
  std::vector<std::pair<int, int>> rowSpans(size_t(client.bottom), {client.right, -1});
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      if (Screen(x, y) == background) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
      rowSpans[size_t(y)].first = std::min(rowSpans[size_t(y)].first, x);
      rowSpans[size_t(y)].second = std::max(rowSpans[size_t(y)].second, x);
    }
  }
  ASSERT_GE(bottom, top) << "the notice was drawn";
  EXPECT_NEAR((left + right + 1) / 2.0, client.right / 2.0, 1.0);
  EXPECT_NEAR((top + bottom + 1) / 2.0, client.bottom / 2.0, 1.0);
  // The short first line is narrower and centred over the long one.
  const auto first = rowSpans[size_t(top)], last = rowSpans[size_t(bottom)];
  EXPECT_LT(first.second - first.first, last.second - last.first);
  EXPECT_NEAR((first.first + first.second) / 2.0, (last.first + last.second) / 2.0, 1.0);
  EXPECT_EQ(Screen((left + right) / 2, top), (Rgb{255, 255, 255})) << "black on opaque white";

  // The next paint of that area takes it away again.
  window->Invalidate(true);
  Settle();
  EXPECT_EQ(Screen((left + right) / 2, (top + bottom) / 2), background);
}

}  // namespace
}  // namespace viewertest
