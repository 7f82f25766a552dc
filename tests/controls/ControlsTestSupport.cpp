/*
 * Helpers the controls' tests share. ColoursOf reads every pixel of a picture or a grabbed widget
 * into a set of colour references. MoveOver, Leave and Click send real mouse events through QTest.
 * WaitUntil keeps processing events until a condition holds. LinkLabelTest builds a two-item
 * dialog, attaches its label to item 1000, and moves the pointer off it, so each test starts out
 * of hover.
 */
#include "ControlsTestSupport.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTest>

namespace controlstest {

void EnsureQt() { qttest::EnsureQt("controls_tests"); }

std::set<platform::ColorRef> ColoursOf(const QImage& picture) {
  // Converting to RGB32 first means indexed and alpha pictures read the same way through pixel().
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  std::set<platform::ColorRef> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      colours.insert(platform::MakeRgb(qRed(c), qGreen(c), qBlue(c)));
    }
  }
  return colours;
}

std::set<platform::ColorRef> ColoursOf(QWidget* widget) { return ColoursOf(widget->grab().toImage()); }

void MoveOver(QWidget* widget, QPoint at) { QTest::mouseMove(widget, at); }

// The pointer goes to the far corner of the window, away from every control.
void Leave(QWidget* widget) {
  QWidget* window = widget->window();
  // Two pixels in from the bottom-right corner keeps the pointer inside the window, so Qt
  // registers a leave rather than an exit from the window.
  QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
}

void Click(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at); }

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so a condition already true returns true even with a
  // zero timeout.
  while (!condition()) {
    if (clock.elapsed() > milliseconds) return false;
    // qWait processes pending events while it waits, letting timers and repaints run between
    // polls.
    QTest::qWait(5);
  }
  return true;
}

void LinkLabelTest::SetUp() {
  EnsureQt();
  controls::StaticDialogTemplate t;
  t.caption = "links";
  t.widthUnits = 200;
  t.heightUnits = 60;
  // Item 1000 is the centred text the label attaches to. Item 1 is a default OK button. Positions
  // and sizes are in dialog units.
  t.items = {{1000, controls::DialogItem::Kind::centredText, 10, 10, 80, 10, "link text", false},
             {1, controls::DialogItem::Kind::defaultButton, 10, 30, 50, 14, "OK", false}};
  dialog = std::make_unique<controls::CStaticDialog>(t, nullptr);
  // An assertion failure in SetUp stops the test before its body runs.
  ASSERT_TRUE(dialog->Create());
  ASSERT_TRUE(label.SubclassDlgItem(1000, *dialog));
  // Starting with the pointer elsewhere makes the first MoveOver in a test begin a fresh hover.
  Leave(label.Widget());
}

void LinkLabelTest::TearDown() { dialog.reset(); }

}  // namespace controlstest
