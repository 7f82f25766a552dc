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
#include "WindowDriver.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/ViewerDlg.h"

namespace viewertest {

using qttest::PatternColour;
using qttest::PixelOf;
using qttest::Rgb;
using qttest::WriteBmp;
using viewer::kColourPane;
using viewer::kPathPane;
using viewer::kPixelXPane;
using viewer::kPixelYPane;
using viewer::kZoomPane;
using viewer::kProgressPane;
using viewer::kCancelPane;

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
class ViewerTest : public qttest::CWindowDriver<viewer::CViewerDlg> {
 protected:
  void SetUp() override;

  // Creates the window (done by SetUp at 400 by 300 of client area).
  void OpenWindow(int clientWidth, int clientHeight);
  // Loads a pattern image through File/Load, answering the Open dialog with its path.
  void LoadPattern(int width, int height);
  void KeyClick(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Press(QPoint at) { MousePress(at, Qt::LeftButton); }
  void Release(QPoint at) { MouseRelease(at, Qt::LeftButton); }

  std::string Pane(int index) const { return window->statusBar.GetPaneText(index); }
  // The client point at the centre of the view.
  QPoint ViewCentre() const;

  CScratch scratch;
};

}  // namespace viewertest
