// The message pump used by long operations: one waiting message per call, never waiting, no
// pre-translation; the rest reach the window once the operation is over.

#include <QTest>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/qt/QtServices.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

constexpr unsigned kLongOperation = 40001;

// A window whose command 40001 stands for a long operation: while it runs, the user moves
// the mouse three times, and the operation pumps once.
class CPumpingViewer : public viewer::CViewerDlg {
 public:
  CPumpingViewer() : CViewerDlg(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR, viewer::IDI_MAIN_ICON) {}
  bool OnCommand(unsigned command) override {
    if (command != kLongOperation) return CViewerDlg::OnCommand(command);
    during();
    return true;
  }
  void OnMouseMove(unsigned flags, int x, int y) override {
    moves.push_back(x);
    CViewerDlg::OnMouseMove(flags, x, y);
  }
  std::function<void()> during;
  std::vector<int> moves;
};

class MessagePump : public ViewerTest {
 protected:
  void SetUp() override {
    EnsureQt();
    pumping = new CPumpingViewer;
    window.reset(pumping);
    ASSERT_TRUE(window->Create());
    ResizeClient(400, 300);
  }
  void Move(int x) {
    QTest::mouseMove(Client(), QPoint(x, 100));
  }
  CPumpingViewer* pumping = nullptr;
  platform::CQtServices qt;
};

TEST_F(MessagePump, EmptyQueueReturnsAtOnce) {
  Settle();
  EXPECT_FALSE(qt.PumpOneMessage());
}

TEST_F(MessagePump, DispatchesOnlyTheFirstOfThreeWaitingMessages) {
  Settle();
  std::vector<int> seenInside;
  bool pumped = false;
  pumping->during = [&] {
    Move(50);
    Move(60);
    Move(70);
    pumped = qt.PumpOneMessage();
    seenInside = pumping->moves;
  };
  pumping->PostMessage(platform::WM_COMMAND, kLongOperation);
  EXPECT_TRUE(pumped);
  EXPECT_EQ(seenInside, std::vector<int>{50});
  Settle();
  EXPECT_EQ(pumping->moves, (std::vector<int>{50, 60, 70})) << "the others follow after the operation";
}

TEST_F(MessagePump, PumpedKeysSkipPreTranslation) {
  LoadPattern(64, 48);
  pumping->during = [&] {
    QTest::keyClick(Client(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(Client(), Qt::Key_Return);
    while (qt.PumpOneMessage()) {
    }
  };
  pumping->PostMessage(platform::WM_COMMAND, kLongOperation);
  Settle();
  EXPECT_EQ(Pane(kZoomPane), "zm:1") << "keypad + does not zoom while an operation pumps";
  EXPECT_FALSE(window->fullScreen) << "nor does Enter switch to full screen";
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Pane(kZoomPane), "zm:2") << "outside it, it does";
}

// Counts the paint events the client receives that cover a given point.
class CPaintCounter : public QObject {
 public:
  explicit CPaintCounter(QPoint point) : point(point) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(point)) ++paints;
    return false;
  }
  QPoint point;
  int paints = 0;
};

TEST_F(MessagePump, PaintsWhileAnOperationRuns) {
  Settle();
  const QPoint centre(Client()->width() / 2, Client()->height() / 2);
  CPaintCounter counter(centre);
  Client()->installEventFilter(&counter);
  bool ran = false;
  int paintedWhilePumping = 0;
  bool white = false;
  pumping->during = [&] {
    ran = true;
    pumping->DrawCentredMessage("Finalizing, wait...", nullptr);
    counter.paints = 0;
    while (qt.PumpOneMessage()) {
    }
    paintedWhilePumping = counter.paints;
    // What the widget shows now is the surface with the notice on it.
    const QImage shown = Client()->grab().toImage();
    for (int dx = -20; dx <= 20 && !white; ++dx) white = shown.pixelColor(centre + QPoint(dx, 0)) == Qt::white;
  };
  pumping->PostMessage(platform::WM_COMMAND, kLongOperation);
  Client()->removeEventFilter(&counter);
  ASSERT_TRUE(ran);
  EXPECT_GT(paintedWhilePumping, 0) << "the notice reaches the screen before the operation ends";
  EXPECT_TRUE(white);
  Settle();
}

}  // namespace
}  // namespace viewertest
