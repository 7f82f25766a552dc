// The link label: attaching, its three colours as drawn, hover and leave, clicks that open the
// link through the desktop's opener, and the tooltip's life and looks.

#include <QLabel>
#include <QTest>

#include "ControlsTestSupport.h"
#include "controls/StaticControl.h"

namespace controlstest {
namespace {

using controls::CLinkLabel;

// The three link colours as colour references. MakeRgb(0, 0, 255) packs to 0x00FF0000, with red in
// the low byte.
constexpr platform::ColorRef kBlue = platform::MakeRgb(0, 0, 255);
constexpr platform::ColorRef kLightBlue = platform::MakeRgb(0, 204, 255);
constexpr platform::ColorRef kPurple = platform::MakeRgb(192, 0, 128);

TEST_F(LinkLabelTest, AttachingReadsTheTextAndMakesAnUnderlinedCopyOfTheDialogFont) {
  EXPECT_EQ(label.caption, "link text");
  EXPECT_FALSE(label.hover);
  EXPECT_FALSE(label.visited);
  EXPECT_TRUE(label.link.empty());
  // Attaching sets the notify style, which lets the static control report clicks.
  EXPECT_NE(label.GetStyle() & controls::SS_NOTIFY, 0u);
  EXPECT_NE(label.GetStyle() & controls::SS_CENTER, 0u) << "the control keeps its own alignment style";
  ASSERT_TRUE(label.font.Exists());
  EXPECT_TRUE(label.font.Get()->underline());
  // The underlined font is a copy with the dialog font's pixel size and family.
  EXPECT_EQ(label.font.Get()->pixelSize(), dialog->GetFont().pixelSize());
  EXPECT_EQ(label.font.Get()->family(), dialog->GetFont().family());
  EXPECT_FALSE(dialog->GetFont().underline()) << "the dialog's own font stays as it was";
  // The colour references are 0x00BBGGRR.
  EXPECT_EQ(label.normalColour, 0x00FF0000u);
  EXPECT_EQ(label.hoverColour, 0x00FFCC00u);
  EXPECT_EQ(label.visitedColour, 0x008000C0u);
}

TEST_F(LinkLabelTest, TheCaptionIsDrawnUnderlinedFromTheLeftEdgeInTheColourOfItsState) {
  // grab renders the widget as it would appear on screen, so its colours are what a user sees.
  const QImage drawn = label.Widget()->grab().toImage();
  const auto colours = ColoursOf(drawn);
  EXPECT_TRUE(colours.count(kBlue)) << "the underline is drawn in pure blue";
  EXPECT_FALSE(colours.count(kLightBlue));
  EXPECT_FALSE(colours.count(kPurple));
  // Drawn from the left edge although the control centres its text.
  int leftmost = drawn.width();
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) == qRgb(0, 0, 255)) leftmost = std::min(leftmost, x);
    }
  }
  EXPECT_LE(leftmost, 1);
  // The label paints no background: the dialog's shows between the letters.
  const QRgb face = dialog->Widget()->palette().color(QPalette::Window).rgb();
  EXPECT_TRUE(colours.count(platform::MakeRgb(qRed(face), qGreen(face), qBlue(face))));
}

TEST_F(LinkLabelTest, HoverLightensTheLinkAndLeavingRestoresItsColour) {
  QWidget* w = label.Widget();
  MoveOver(w);
  EXPECT_TRUE(label.hover);
  // Without leave tracking, the label would never hear that the pointer had gone and would stay
  // light blue.
  EXPECT_TRUE(label.LeaveTracked()) << "the label asked to hear when the pointer leaves";
  EXPECT_TRUE(ColoursOf(w).count(kLightBlue));
  EXPECT_FALSE(ColoursOf(w).count(kBlue));
  Leave(w);
  EXPECT_FALSE(label.hover);
  EXPECT_TRUE(ColoursOf(w).count(kBlue));
  EXPECT_FALSE(ColoursOf(w).count(kLightBlue));
}

TEST_F(LinkLabelTest, ClickingOpensTheLinkWithTheDesktopOpenerAndTurnsItPurple) {
  ASSERT_TRUE(label.SetLink("mailto:someone@example.org"));
  QWidget* w = label.Widget();
  MoveOver(w);
  // The pointer is already over the label, so the click happens during a hover.
  Click(w);
  ASSERT_EQ(services.opened.size(), 1u);
  EXPECT_EQ(services.opened[0], "mailto:someone@example.org");
  EXPECT_TRUE(label.visited);
  // Still under the pointer: hover wins over visited.
  EXPECT_TRUE(ColoursOf(w).count(kLightBlue));
  EXPECT_FALSE(ColoursOf(w).count(kPurple));
  Leave(w);
  EXPECT_TRUE(ColoursOf(w).count(kPurple));
  EXPECT_FALSE(ColoursOf(w).count(kBlue));
  // A second click opens again; visited stays.
  Click(w);
  EXPECT_EQ(services.opened.size(), 2u);
}

TEST_F(LinkLabelTest, AnOpenerThatFailsStillLeavesTheLinkVisited) {
  // The recording opener now reports failure for each open it records.
  services.openSucceeds = false;
  label.SetLink("file:///nowhere/guide.html");
  Click(label.Widget());
  EXPECT_EQ(services.opened.size(), 1u);
  // A failed open shows no message but still counts as a visit.
  EXPECT_TRUE(services.messages.empty()) << "nothing is reported";
  EXPECT_TRUE(label.visited);
}

TEST_F(LinkLabelTest, WithoutALinkAClickOpensNothingAndTheLabelStaysUnvisited) {
  // A null link is refused. An empty one is accepted, but a click on it still opens nothing.
  EXPECT_FALSE(label.SetLink(nullptr));
  Click(label.Widget());
  EXPECT_TRUE(services.opened.empty());
  EXPECT_FALSE(label.visited);
  ASSERT_TRUE(label.SetLink(""));
  Click(label.Widget());
  EXPECT_TRUE(services.opened.empty());
  EXPECT_FALSE(label.visited);
  Leave(label.Widget());
  // An unvisited label stays blue after the pointer leaves, not purple.
  EXPECT_TRUE(ColoursOf(label.Widget()).count(kBlue));
}

TEST_F(LinkLabelTest, TheTipShowsAfterItsDelayOncePerHoverAndLeavingPopsIt) {
  label.SetTipText("go somewhere");
  ASSERT_TRUE(label.tip.Exists());
  QWidget* w = label.Widget();
  MoveOver(w);
  // Checked straight after the move, before the 40 ms initial delay has passed.
  EXPECT_FALSE(label.tip.Showing()) << "the tip waits for its initial delay";
  ASSERT_TRUE(WaitFor([&] { return label.tip.Showing(); }));
  EXPECT_EQ(label.tip.Window()->text().toStdString(), "go somewhere");
  // A short text stands on one line, whole.
  QLabel* tipWindow = label.tip.Window();
  // A one-line tip is shorter than two font lines and at least as wide as its text.
  EXPECT_LT(tipWindow->height(), 2 * tipWindow->fontMetrics().height());
  EXPECT_GE(tipWindow->contentsRect().width(), tipWindow->fontMetrics().horizontalAdvance("go somewhere"));
  // Only the move that starts a hover relays: once the tip is gone, moving on within the same
  // hover does not bring it back.
  label.tip.Pop();
  for (int i = 0; i < 5; ++i) {
    QTest::mouseMove(w, QPoint(4 + i, 3));
    QTest::qWait(20);
  }
  EXPECT_FALSE(label.tip.Showing());
  // A new hover relays again; leaving pops the tip at once.
  Leave(w);
  MoveOver(w);
  ASSERT_TRUE(WaitFor([&] { return label.tip.Showing(); }));
  Leave(w);
  EXPECT_FALSE(label.tip.Showing());
}

TEST_F(LinkLabelTest, TheTipIsBlackOnPaleYellowWithoutMarginsAndWrapsAt250Pixels) {
  std::string longText;
  // Thirty repeats of a six-character word, 180 characters, far more than one 250-pixel line
  // holds.
  for (int i = 0; i < 30; ++i) longText += "words ";
  label.SetTipText(longText.c_str());
  // Delays in milliseconds: 40 before showing, 6000 before popping, and 0 between tips.
  EXPECT_EQ(label.tip.GetDelayTime(controls::TTDT_INITIAL), 40);
  EXPECT_EQ(label.tip.GetDelayTime(controls::TTDT_AUTOPOP), 6000);
  EXPECT_EQ(label.tip.GetDelayTime(controls::TTDT_RESHOW), 0);
  EXPECT_EQ(label.tip.MaxTipWidth(), 250);
  const platform::Rect margin = label.tip.Margin();
  EXPECT_EQ(margin.left + margin.top + margin.right + margin.bottom, 0);
  MoveOver(label.Widget());
  ASSERT_TRUE(WaitFor([&] { return label.tip.Showing(); }));
  QLabel* tipWindow = label.tip.Window();
  // The window stays within the 250-pixel maximum width, so the long text must wrap.
  EXPECT_LE(tipWindow->width(), 250);
  EXPECT_GT(tipWindow->height(), 2 * tipWindow->fontMetrics().height()) << "the long text wraps onto more lines";
  const auto colours = ColoursOf(tipWindow);
  EXPECT_TRUE(colours.count(platform::MakeRgb(255, 255, 225)));
  // Black text on the pale yellow background.
  EXPECT_TRUE(colours.count(platform::MakeRgb(0, 0, 0)));
}

TEST_F(LinkLabelTest, ASecondTipTextUpdatesTheSameTipAndAnEmptyOneRemovesIt) {
  label.SetTipText("first");
  QLabel* first = label.tip.Window();
  ASSERT_NE(first, nullptr);
  label.SetTipText("second");
  // Setting a new text reuses the existing tip window instead of making a second one.
  EXPECT_EQ(label.tip.Window(), first) << "no second tip window";
  EXPECT_EQ(label.tip.TipText(), "second");
  MoveOver(label.Widget());
  ASSERT_TRUE(WaitFor([&] { return label.tip.Showing(); }));
  EXPECT_EQ(first->text().toStdString(), "second");
  // QPointer becomes null when the QLabel it watches is deleted, which lets the test see the
  // window destroyed.
  QPointer<QLabel> watch(first);
  label.SetTipText("");
  EXPECT_FALSE(label.tip.Exists());
  EXPECT_TRUE(watch.isNull()) << "the tip window is destroyed";
  // Moving over the label without a tip shows none and does not fail.
  Leave(label.Widget());
  MoveOver(label.Widget());
  // 80 ms is twice the initial delay, long enough for a tip to show if one existed.
  QTest::qWait(80);
  EXPECT_FALSE(label.tip.Showing());
}

TEST_F(LinkLabelTest, ATipNeedsAnExistingToolWindow) {
  controls::CLinkTip tip;
  // Both a null tool and an unattached label are refused, and the tip stays unmade.
  EXPECT_FALSE(tip.SetTip("text", nullptr));
  CLinkLabel unattached;
  EXPECT_FALSE(tip.SetTip("text", &unattached));
  EXPECT_FALSE(tip.Exists());
  unattached.SetTipText("text");
  EXPECT_FALSE(unattached.tip.Exists());
  // Removing with an empty text succeeds even when no tip was ever made.
  EXPECT_TRUE(tip.SetTip("", &label)) << "removing a tip that was never made is fine";
}

TEST_F(LinkLabelTest, ClosingTheDialogDeletesTheFontAndTheTipWindow) {
  label.SetTipText("tip");
  QPointer<QLabel> tipWindow(label.tip.Window());
  // Destroying the dialog must also free the label's font copy and its tip window.
  dialog->DestroyWindow();
  EXPECT_FALSE(label.Exists());
  EXPECT_FALSE(label.font.Exists());
  EXPECT_FALSE(label.tip.Exists());
  EXPECT_TRUE(tipWindow.isNull());
}

}  // namespace
}  // namespace controlstest
