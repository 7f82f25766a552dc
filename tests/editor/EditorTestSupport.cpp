/*
 * Gives the editor tests a fixture on top of the window driver. Each test gets its own temporary
 * folder and a shown editor with a 400 by 300 client area. Tests snapshot the picture or the
 * lattice before a command and compare afterwards, field by field. Key and mouse helpers send real
 * Qt events to the client. WorkModal schedules its handler before running the command, so the
 * handler runs while the command's dialog is up.
 */
#include "EditorTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

namespace editortest {

// The record starts as an invalid, empty record that ComposeUndoPicture fills in.
Snapshot UndoPictureOf(const editor::CWarpEditorDlg& window) {
  image::CImageRecord whole(false, 0, 0);
  window.ComposeUndoPicture(whole);
  return Snapshot(whole);
}

bool SamePicture(const image::CImageRecord& a, const image::CImageRecord& b) {
  // Invalid pictures never compare equal, not even to each other, so a missing undo picture cannot
  // pass as a match.
  if (a.width != b.width || a.height != b.height || !a.valid || !b.valid) return false;
  if (a.HasAlpha() != b.HasAlpha()) return false;
  for (int x = 0; x < a.width; ++x) {
    for (int y = 0; y < a.height; ++y) {
      if (a.red.data[x][y] != b.red.data[x][y] || a.green.data[x][y] != b.green.data[x][y] ||
          a.blue.data[x][y] != b.blue.data[x][y] || (a.HasAlpha() && a.alpha.data[x][y] != b.alpha.data[x][y])) {
        return false;
      }
    }
  }
  return true;
}

void EditorTest::SetUp() {
  EnsureQt();
  char pattern[] = "/tmp/meshmorph-editor-XXXXXX";
  const char* made = mkdtemp(pattern);
  // If mkdtemp fails, scratch falls back to /tmp itself, and TearDown then skips the removal
  // rather than deleting all of /tmp.
  scratch = made ? made : "/tmp";
  OpenWindow(400, 300);
}

void EditorTest::TearDown() {
  CWindowDriver::TearDown();
  std::error_code ignored;
  if (scratch != "/tmp") std::filesystem::remove_all(scratch, ignored);
}

void EditorTest::OpenWindow(int clientWidth, int clientHeight) {
  // The old window is destroyed before the new one is made, so two editors never exist at once.
  window.reset();
  window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
  ASSERT_TRUE(window->Create());
  ResizeClient(clientWidth, clientHeight);
}

bool EditorTest::WorkModal(unsigned command, const std::function<void(QDialog&)>& work) {
  bool ran = false;
  // Queued with zero delay before Command runs, so the command's modal loop fires it while the
  // dialog is the active modal widget. If no modal widget is up at that moment, ran stays false.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    ran = true;
    dialog->activateWindow();
    QApplication::processEvents();
    work(*dialog);
    // Rejecting a dialog that work left open ends the modal loop, so Command can return.
    if (dialog->isVisible()) dialog->reject();
  });
  Command(command);
  return ran;
}

void EditorTest::LoadPattern(int width, int height) {
  lastPath = scratch + "/pattern" + std::to_string(width) + "x" + std::to_string(height) + ".bmp";
  WriteBmp(lastPath, width, height, PatternColour);
  LoadFile(lastPath);
}

void EditorTest::LoadTransparentPattern(int width, int height) {
  QImage picture(width, height, QImage::Format_ARGB32);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const Rgb c = PatternColour(x, y);
      // The opacity varies with position: pixel (10, 2) gets (30 + 14) % 256 = 44.
      picture.setPixelColor(x, y, QColor(c.r, c.g, c.b, (x * 3 + y * 7) % 256));
    }
  lastPath = scratch + "/pattern" + std::to_string(width) + "x" + std::to_string(height) + ".png";
  ASSERT_TRUE(picture.save(QString::fromStdString(lastPath), "PNG"));
  LoadFile(lastPath);
  ASSERT_TRUE(window->displayImage.HasAlpha());
}

bool EditorTest::ButtonEnabled(unsigned command) const {
  return (window->CommandStyle(command) & platform::TBBS_DISABLED) == 0;
}

bool EditorTest::ButtonChecked(unsigned command) const {
  return (window->CommandStyle(command) & platform::TBBS_CHECKED) != 0;
}

void EditorTest::KeyPress(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(Client(), &press);
  Settle();
}

void EditorTest::KeyRelease(int qtKey, Qt::KeyboardModifiers modifiers) {
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
  QApplication::sendEvent(Client(), &release);
  Settle();
}

void EditorTest::RightDrag(QPoint from, QPoint to, int steps) {
  RightPress(from);
  // Step k moves k/steps of the way. From (0, 0) to (8, 0) in 4 steps the moves go to 2, 4, 6 and
  // 8, so the last move lands on the release point.
  for (int k = 1; k <= steps; ++k) MouseMove(from + (to - from) * k / steps, Qt::RightButton);
  RightRelease(to);
}

QPoint EditorTest::ClientOf(int ix, int iy) const {
  int x = 0, y = 0;
  // The result depends on the current source and screen rectangles, so scrolling or zooming
  // changes it.
  window->ImageToScreen(window->sourceRect, window->screenRect, ix, iy, x, y);
  return {x, y};
}

}  // namespace editortest

namespace editortest {

std::vector<deform::LatticeNode> EditorTest::Lattice() {
  std::vector<deform::LatticeNode> all;
  // The order is the one ForEachNode visits; the indices are dropped.
  window->nodes.ForEachNode([&all](int, int, const deform::LatticeNode& node) { all.push_back(node); });
  return all;
}

bool EditorTest::SameLattice(const std::vector<deform::LatticeNode>& a, const std::vector<deform::LatticeNode>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    // Every field, weight and moved included, must match exactly; near values count as different.
    if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].baseX != b[k].baseX || a[k].baseY != b[k].baseY ||
        a[k].restX != b[k].restX || a[k].restY != b[k].restY || a[k].moved != b[k].moved ||
        a[k].weight != b[k].weight) {
      return false;
    }
  }
  return true;
}

std::vector<unsigned> EditorTest::Styles() const {
  std::vector<unsigned> styles;
  for (int i = 0; i < window->toolBar.ButtonCount(); ++i) styles.push_back(window->toolBar.GetButtonStyle(i));
  return styles;
}

std::vector<uint8_t> EditorTest::BitmapBytes() const {
  const platform::CDib* bitmap = window->displayImage.raster.bitmap.get();
  if (!bitmap) return {};
  // Copies RowLength times Height bytes, so any row padding is included.
  return {bitmap->Bits(), bitmap->Bits() + bitmap->RowLength() * bitmap->Height()};
}

}  // namespace editortest
