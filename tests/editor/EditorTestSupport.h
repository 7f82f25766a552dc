#pragma once
// What the editor's tests share: a headless Qt, an editor window driven by real Qt events and
// watched through the platform layer, small BMP files and pixel readers.

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "WindowDriver.h"
#include "editor/WarpEditorDlg.h"
#include "image/ImageRecord.h"
#include "platform/testing/RecordingServices.h"

namespace editortest {

using qttest::PatternColour;
using qttest::PixelOf;
using qttest::Rgb;
using qttest::WriteBmp;

inline void EnsureQt() { qttest::EnsureQt("editor_tests"); }

// A copy of the picture's planes, to compare with later.
struct Snapshot {
  explicit Snapshot(const image::CImageRecord& record) : picture(false, 0, 0) { image::CopyRecord(picture, record); }
  image::CImageRecord picture;
};

// Both pictures are valid, of one size, and equal sample for sample.
bool SamePicture(const image::CImageRecord& a, const image::CImageRecord& b);

// The whole undo picture, as Undo would show it; not valid when there is none.
Snapshot UndoPictureOf(const editor::CWarpEditorDlg& window);

// A shown editor with a client area of a known size; everything the user would see or hear
// goes to services.
class EditorTest : public qttest::CWindowDriver<editor::CWarpEditorDlg> {
 protected:
  void SetUp() override;
  void TearDown() override;

  void OpenWindow(int clientWidth, int clientHeight);
  // Loads a pattern image through File/Load, answering the Open dialog with its path.
  void LoadPattern(int width, int height);
  // The same pattern with an opacity that varies across it, through a PNG file.
  void LoadTransparentPattern(int width, int height);
  bool ButtonEnabled(unsigned command) const;
  bool ButtonChecked(unsigned command) const;
  void KeyPress(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
  void KeyRelease(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void RightPress(QPoint at) { MousePress(at, Qt::RightButton); }
  void RightRelease(QPoint at) { MouseRelease(at, Qt::RightButton); }
  // Runs the command, which opens a modal dialog, and lets work fill that dialog; the dialog is
  // rejected if work leaves it open. False when no dialog came up.
  bool WorkModal(unsigned command, const std::function<void(QDialog&)>& work);
  // A right-button drag from one client point to another in steps.
  void RightDrag(QPoint from, QPoint to, int steps = 4);

  // The client point where the image pixel (ix, iy) is shown.
  QPoint ClientOf(int ix, int iy) const;
  deform::LatticeNode& Node(int i, int j) { return window->Node(i, j); }
  // Every node, column by column, to compare with later.
  std::vector<deform::LatticeNode> Lattice();
  static bool SameLattice(const std::vector<deform::LatticeNode>& a, const std::vector<deform::LatticeNode>& b);
  // Every toolbar button's style, in toolbar order.
  std::vector<unsigned> Styles() const;
  // The screen bitmap's bytes.
  std::vector<uint8_t> BitmapBytes() const;
  Snapshot UndoPicture() const { return UndoPictureOf(*window); }

  std::string scratch;
};

}  // namespace editortest
