/*
 * Provides the viewer fixture's pieces: a scratch directory for the test's files, and a fresh 400
 * by 300 viewer window for each test. LoadPattern writes a pattern BMP there and opens it through
 * the menu.
 */
#include "ViewerTestSupport.h"

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "viewer/Resources.h"

namespace viewertest {

CScratch::CScratch() {
  char pattern[] = "/tmp/meshmorph-viewer-XXXXXX";
  const char* made = mkdtemp(pattern);
  // If mkdtemp fails, the path falls back to /tmp, which the destructor then leaves in place.
  path = made ? made : "/tmp";
}

CScratch::~CScratch() {
  std::error_code ignored;
  if (path != "/tmp") std::filesystem::remove_all(path, ignored);
}

void ViewerTest::SetUp() {
  EnsureQt();
  OpenWindow(400, 300);
}

void ViewerTest::OpenWindow(int clientWidth, int clientHeight) {
  // The old window is destroyed before the new one is built, so only one exists at a time.
  window.reset();
  window = std::make_unique<viewer::CViewerDlg>(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR,
                                                viewer::IDI_MAIN_ICON);
  ASSERT_TRUE(window->Create());
  ResizeClient(clientWidth, clientHeight);
}

void ViewerTest::LoadPattern(int width, int height) {
  // For example, 20 by 10 gives pattern20x10.bmp.
  lastPath = scratch / ("pattern" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
  WriteBmp(lastPath, width, height, PatternColour);
  LoadFile(lastPath);
  ASSERT_TRUE(window->ImageShown());
  ASSERT_EQ(window->displayImage.width, width);
}

void ViewerTest::KeyClick(int qtKey, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(Client(), Qt::Key(qtKey), modifiers);
  Settle();
}

QPoint ViewerTest::ViewCentre() const {
  // The view area's centre is truncated to whole client pixels.
  return QPoint(viewer::Truncate(window->viewArea.cx), viewer::Truncate(window->viewArea.cy));
}

}  // namespace viewertest
