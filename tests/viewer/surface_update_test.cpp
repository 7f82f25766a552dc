// What the toolkit repaints after the window drew into its surface: the part a client drawing
// context drew into, and for a paint message the whole invalidated part it erased.

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>

#include "ViewerTestSupport.h"
#include "platform/qt/Dialog.h"

namespace viewertest {
namespace {

// Collects the regions of the paint events a widget receives.
class CPaintWatcher : public QObject {
 public:
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

class SurfaceUpdates : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    Settle();
    Settle();
    Client()->installEventFilter(&watcher);
  }
  void TearDown() override {
    Client()->removeEventFilter(&watcher);
    ViewerTest::TearDown();
  }
  CPaintWatcher watcher;
};

TEST_F(SurfaceUpdates, AClientContextRepaintsOnlyTheBoxItDrewInto) {
  {
    const auto dc = window->GetDC();
    ASSERT_NE(dc, nullptr);
    dc->IntersectClipRect({0, 0, 55, 300});
    dc->FillSolidRect({30, 40, 50, 45}, platform::MakeRgb(255, 0, 0));
    // Clipped to its left 5 pixels.
    dc->FillSolidRect({50, 60, 90, 62}, platform::MakeRgb(0, 0, 255));
  }
  Settle();
  Settle();
  EXPECT_EQ(watcher.painted.boundingRect(), QRect(30, 40, 25, 22));
  EXPECT_EQ(Screen(30, 40), (Rgb{255, 0, 0}));
  EXPECT_EQ(Screen(54, 61), (Rgb{0, 0, 255}));
}

TEST_F(SurfaceUpdates, AContextThatDrewNothingRepaintsNothing) {
  {
    const auto dc = window->GetDC();
    ASSERT_NE(dc, nullptr);
    dc->IntersectClipRect({0, 0, 10, 10});
    dc->FillSolidRect({20, 20, 30, 30}, platform::MakeRgb(255, 0, 0));
  }
  Settle();
  Settle();
  EXPECT_TRUE(watcher.painted.isEmpty()) << watcher.painted.boundingRect().width();
}

TEST_F(SurfaceUpdates, APaintMessageErasesAndRepaintsWhatWasInvalidated) {
  {
    const auto dc = window->GetDC();
    dc->FillSolidRect({100, 100, 140, 120}, platform::MakeRgb(255, 0, 0));
  }
  Settle();
  watcher.painted = QRegion();
  window->InvalidateRect({90, 95, 150, 130}, true);
  Settle();
  Settle();
  EXPECT_EQ(watcher.painted & QRect(90, 95, 60, 35), QRegion(90, 95, 60, 35));
  const platform::ColorRef face = window->BackgroundColour();
  EXPECT_EQ(Screen(120, 110), (Rgb{platform::RedOf(face), platform::GreenOf(face), platform::BlueOf(face)}));
}

}  // namespace
}  // namespace viewertest
