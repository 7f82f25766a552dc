#pragma once
// What the viewer's tests share: a headless Qt, a viewer window driven by real Qt events and
// watched through the platform layer, small BMP files and pixel readers.

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/ViewerDlg.h"

namespace viewertest {

using qttest::PatternColour;
using qttest::PixelOf;
using qttest::Rgb;
using qttest::WriteBmp;

inline void EnsureQt() { qttest::EnsureQt("viewer_tests"); }

// A scratch directory removed with its files.
class CScratch {
 public:
  CScratch();
  ~CScratch();
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// A shown viewer window with a client area of a known size; everything the user would see or
// hear goes to services.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window (done by SetUp at 400 by 300 of client area).
  void OpenWindow(int clientWidth, int clientHeight);
  // Resizes the client area as the user would by resizing the window.
  void ResizeClient(int clientWidth, int clientHeight);
  // Loads a pattern image through File/Load, answering the Open dialog with its path.
  void LoadPattern(int width, int height);
  void LoadFile(const std::string& path);
  // Runs a command as the menu or toolbar would send it.
  void Command(unsigned command);
  void ClickToolButton(unsigned command);
  void KeyClick(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void MouseMove(QPoint at, Qt::MouseButtons held = Qt::NoButton);
  void Press(QPoint at);
  void Release(QPoint at);
  // Lets Qt deliver what is pending and the window paint what is waiting.
  void Settle();

  std::string Pane(int index) const { return window->statusBar.GetPaneText(index); }
  Rgb Screen(int x, int y) const { return PixelOf(*window->Surface(), x, y); }
  Rgb Bitmap(int x, int y) const { return PixelOf(*window->displayImage.raster.bitmap, x, y); }
  QWidget* Client() const;
  // The client point at the centre of the view.
  QPoint ViewCentre() const;

  platform::CRecordingServices services;
  std::unique_ptr<viewer::CViewerDlg> window;
  CScratch scratch;
  std::string lastPath;
};

}  // namespace viewertest
