#pragma once
// What the controls' tests share: a headless Qt, a one-control dialog holding a link label,
// real mouse events, and pixel colours read from a control as the screen would show it.

#include <QImage>
#include <QWidget>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "controls/LinkLabel.h"
#include "controls/StaticDialog.h"
#include "platform/DrawContext.h"
#include "platform/testing/RecordingServices.h"

namespace controlstest {

// Starts the headless Qt application once per process.
void EnsureQt();

// Every colour that occurs in the widget's picture, as 0x00BBGGRR.
std::set<platform::ColorRef> ColoursOf(QWidget* widget);
std::set<platform::ColorRef> ColoursOf(const QImage& image);

// The pointer enters the widget and moves over it; leaves it; presses and releases the left
// button over it.
void MoveOver(QWidget* widget, QPoint at = {3, 3});
void Leave(QWidget* widget);
void Click(QWidget* widget, QPoint at = {3, 3});

// Processes events until the condition holds or the time is up; true when it held.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 2000);

// A shown dialog with one link label attached to its control 1000, text "link text".
class LinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  platform::CRecordingServices services;
  std::unique_ptr<controls::CStaticDialog> dialog;
  controls::CLinkLabel label;
};

bool WaitUntil(const std::function<bool()>& condition, int milliseconds);
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds) {
  return WaitUntil(std::function<bool()>(condition), milliseconds);
}

}  // namespace controlstest
