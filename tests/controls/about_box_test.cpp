// The About box: its controls where the template puts them, its texts, the two links with
// their targets and tips, a fresh state at every opening, and closing it.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/AboutDlg.h"
#include "controls/Pictures.h"
#include "platform/Messages.h"
#include "platform/qt/Dialog.h"

namespace controlstest {
namespace {

using controls::CAboutDlg;

// Each About box test makes its own box. The fixture starts Qt and holds the recording services,
// whose opened list the link tests read.
class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQt(); }
  platform::CRecordingServices services;
};

// Finds a direct child label whose text begins with the given prefix: rfind at position 0 only
// matches there. Returns the first such label in child order, or null.
QLabel* TextLabel(CAboutDlg& box, const std::string& startsWith) {
  for (QLabel* label : box.Widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->text().toStdString().rfind(startsWith, 0) == 0) return label;
  }
  return nullptr;
}

TEST_F(AboutBoxTest, EveryControlSitsWhereTheTemplatePutsIt) {
  CAboutDlg box;
  ASSERT_TRUE(box.Create());
  QDialog* w = box.Widget();
  EXPECT_EQ(w->windowTitle(), "About Meshmorph");
  // The expected size is the template's dialog-unit size converted to pixels, the same conversion
  // the controls' positions use.
  const platform::Point size = platform::DialogUnitsToPixels(box.Template().widthUnits, box.Template().heightUnits);
  EXPECT_EQ(w->size(), QSize(size.x, size.y));
  const auto& items = box.Template().items;
  // Ten items in the template, each matched to a child below.
  ASSERT_EQ(items.size(), 10u);
  const auto children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  int placed = 0;
  for (const controls::DialogItem& item : items) {
    const platform::Point at = platform::DialogUnitsToPixels(item.x, item.y);
    const platform::Point extent = platform::DialogUnitsToPixels(item.width, item.height);
    const bool centred = item.kind == controls::DialogItem::Kind::centredText;
    for (QWidget* child : children) {
      // A child must match the item's top edge and height exactly. The horizontal test that
      // follows depends on alignment.
      if (child->y() != at.y || child->height() != extent.y) continue;
      // A one-line text may run on past its rectangle rather than be cut off: a left one past
      // its right edge, a centred one on both sides of its middle.
      if (centred ? std::abs(child->geometry().center().x() - (at.x + extent.x / 2)) > 1 : child->x() != at.x) continue;
      // A text may grow wider than its rectangle but never narrower.
      EXPECT_GE(child->width(), extent.x) << item.text;
      ++placed;
      break;
    }
  }
  // Every one of the ten items found a child at its place.
  EXPECT_EQ(placed, 10);
  auto* ok = qobject_cast<QPushButton*>(box.GetDlgItem(1));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
}

// However long the mail address, no control covers another, and all stay inside the box.
TEST_F(AboutBoxTest, NoControlOverlapsAnother) {
  CAboutDlg box;
  ASSERT_TRUE(box.Create());
  const auto children = box.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  std::vector<QWidget*> shown;
  for (QWidget* child : children) {
    // Hidden children are left out, since only what shows can overlap.
    if (child->isVisibleTo(box.Widget())) shown.push_back(child);
  }
  ASSERT_GE(shown.size(), 10u);
  // Names a failing widget by the first 20 characters of its label text, or by its class name when
  // it has no text.
  const auto name = [](QWidget* w) {
    auto* label = qobject_cast<QLabel*>(w);
    return label && !label->text().isEmpty() ? label->text().left(20).toStdString() : std::string(w->metaObject()->className());
  };
  for (size_t a = 0; a < shown.size(); ++a) {
    EXPECT_TRUE(box.Widget()->rect().contains(shown[a]->geometry())) << name(shown[a]);
    for (size_t b = a + 1; b < shown.size(); ++b) {
      // Each pair is compared once: b starts after a.
      EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry())) << name(shown[a]) << " / " << name(shown[b]);
    }
  }
}

TEST_F(AboutBoxTest, TheTextsAreTheProgramsOwn) {
  CAboutDlg box;
  ASSERT_TRUE(box.Create());
  // Each text is found by its opening words, then compared in full, including its line breaks.
  const struct {
    const char* start;
    const char* whole;
  } texts[] = {
      {"Meshmorph v1.0", "Meshmorph v1.0: a freeware, easy-to-use graphic tool to deform images with mouse dragging, "
                         "written in C++ with Qt."},
      {"Just load", "Just load an image and drag the mouse above the gray lattice while right button is pressed.\n"
                    "Move the lattice with arrow keys, resize it with ctrl+arrows."},
      {"Press 'cnf'", "Press 'cnf' to configure some parameters of the deforming, experiment with these values to get "
                      "the best result.\nPress Enter to fullscreen on-off.\n\nHave fun with Meshmorph and feel free to "
                      "write me any notices!"},
      {"Notice:", "Notice: Meshmorph uses the great Devil library for (and only) import and export several image "
                  "formats."},
      {"the Meshmorph", "the Meshmorph developers"},
  };
  for (const auto& t : texts) {
    QLabel* label = TextLabel(box, t.start);
    ASSERT_NE(label, nullptr) << t.start;
    EXPECT_EQ(label->text().toStdString(), t.whole);
  }
  // The texts that wrap fit their rectangles in the dialog's font.
  for (const char* start : {"Meshmorph v1.0", "Just load", "Press 'cnf'", "Notice:"}) {
    QLabel* label = TextLabel(box, start);
    // The height the label needs at its own width may exceed its height by at most two pixels, so
    // no wrapped line is cut off.
    EXPECT_LE(label->heightForWidth(label->width()), label->height() + 2) << start;
  }
}

TEST_F(AboutBoxTest, TheLinksOpenTheGuideAndAMailToTheDevelopersWithTheirTips) {
  CAboutDlg box;
  ASSERT_TRUE(box.Create());
  // The mail link shows the contact address itself as its caption. Its link is that address behind
  // a mailto prefix.
  EXPECT_EQ(box.aboutHomePage.caption, "user guide");
  EXPECT_EQ(box.aboutMail.caption, controls::ContactMail());
  EXPECT_EQ(box.aboutMail.link, "mailto:" + controls::ContactMail());
  EXPECT_EQ(box.aboutHomePage.link, controls::GuideAddress());
  // Each tip says where its link leads.
  EXPECT_EQ(box.aboutMail.tip.TipText(), "mail to author\n" + controls::ContactMail());
  // The guide tip shows a local file path rather than the URL, so the URL is turned into a path
  // for the comparison.
  const std::string guideFile = QUrl(QString::fromStdString(controls::GuideAddress())).toLocalFile().toStdString();
  ASSERT_FALSE(guideFile.empty());
  EXPECT_EQ(box.aboutHomePage.tip.TipText(), "go to homepage\n" + guideFile);
  // Run from the build tree, the guide is the source tree's page, and it exists.
  const QUrl guide(QString::fromStdString(box.aboutHomePage.link));
  ASSERT_TRUE(guide.isLocalFile());
  EXPECT_TRUE(QFile::exists(guide.toLocalFile())) << guide.toLocalFile().toStdString();
  EXPECT_TRUE(guide.toLocalFile().endsWith("/docs/index.html"));

  // Clicks go to the labels' own widgets, in this order, so opened[0] is the guide and opened[1]
  // the mail.
  Click(box.aboutHomePage.Widget());
  Click(box.aboutMail.Widget());
  ASSERT_EQ(services.opened.size(), 2u);
  EXPECT_EQ(services.opened[0], controls::GuideAddress());
  EXPECT_EQ(services.opened[1], "mailto:" + controls::ContactMail());
  EXPECT_TRUE(box.aboutHomePage.visited);
  // A visited link is drawn in purple, (192, 0, 128).
  EXPECT_TRUE(ColoursOf(box.aboutHomePage.Widget()).count(platform::MakeRgb(192, 0, 128)));
}

TEST_F(AboutBoxTest, HoveringEitherLinkShowsItsTipOnPaleYellow) {
  CAboutDlg box;
  ASSERT_TRUE(box.Create());
  // The pointer comes into the box first, as it does for a person.
  Leave(box.aboutHomePage.Widget());
  // Each link gets the same hover check in turn. The pointer leaves one before it enters the next.
  for (controls::CLinkLabel* link : {&box.aboutHomePage, &box.aboutMail}) {
    MoveOver(link->Widget());
    // WaitFor allows its default of 2000 ms for the tip's delay.
    ASSERT_TRUE(WaitFor([&] { return link->tip.Showing(); })) << link->caption;
    EXPECT_EQ(link->tip.Window()->text().toStdString(), link->tip.TipText());
    // The tip text must begin with the phrase for that link, at position 0.
    EXPECT_EQ(link->tip.TipText().rfind(link == &box.aboutHomePage ? "go to homepage\n" : "mail to author\n", 0), 0u);
    // The tip background is pale yellow, (255, 255, 225).
    EXPECT_TRUE(ColoursOf(link->tip.Window()).count(platform::MakeRgb(255, 255, 225)));
    Leave(link->Widget());
    EXPECT_FALSE(link->hover) << link->caption;
    EXPECT_FALSE(link->tip.Showing()) << link->caption;
  }
}

TEST_F(AboutBoxTest, EveryOpeningStartsBlueAndOkOrEscapeClosesIt) {
  for (int opening = 0; opening < 2; ++opening) {
    CAboutDlg box;
    bool sawFreshLinks = false;
    bool blocksOthers = false;
    // A zero-delay timer runs only once DoModal has entered its event loop. The checks therefore
    // see the box shown and modal, and the clicks close it from inside the loop.
    QTimer::singleShot(0, [&] {
      // Modal for the whole application: every other window waits for it.
      blocksOthers = QApplication::activeModalWidget() == box.Widget();
      // A link counts as fresh only if it is unvisited and drawn in pure blue. Both links must be
      // fresh.
      sawFreshLinks = !box.aboutHomePage.visited && !box.aboutMail.visited &&
                      ColoursOf(box.aboutMail.Widget()).count(platform::MakeRgb(0, 0, 255)) &&
                      ColoursOf(box.aboutHomePage.Widget()).count(platform::MakeRgb(0, 0, 255));
      Click(box.aboutHomePage.Widget());
      // The first opening closes through the OK button and the second through Escape, so both ways
      // are covered.
      if (opening == 0) QTest::mouseClick(qobject_cast<QPushButton*>(box.GetDlgItem(1)), Qt::LeftButton);
      else QTest::keyClick(box.Widget(), Qt::Key_Escape);
    });
    const int result = box.DoModal();
    EXPECT_TRUE(sawFreshLinks) << "opening " << opening;
    EXPECT_TRUE(blocksOthers) << "opening " << opening;
    // OK ends the box with IDOK and Escape with IDCANCEL.
    EXPECT_EQ(result, opening == 0 ? platform::IDOK : platform::IDCANCEL);
    // After DoModal returns, the box and its link windows no longer exist.
    EXPECT_FALSE(box.Exists());
    EXPECT_FALSE(box.aboutHomePage.Exists());
  }
  // One guide click per opening, over two openings.
  EXPECT_EQ(services.opened.size(), 2u);
}

TEST_F(AboutBoxTest, TheGuideIsTheInstalledOneWhenThereIsOneElseTheSourceTreesPage) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // A fake tree with a bin folder, the installed doc folder and a source folder, all under a
  // temporary root.
  const QString bin = root.path() + "/bin", docs = root.path() + "/share/doc/meshmorph", source = root.path() + "/src";
  ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(docs) && QDir().mkpath(source));
  const auto touch = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
  };
  // At first only the source page exists.
  ASSERT_TRUE(touch(source + "/index.html"));
  const std::string sourceGuide = (source + "/index.html").toStdString();
  const std::string installed = QUrl::fromLocalFile(docs + "/index.html").toString().toStdString();
  // With no installed page, the guide is the file URL of the source page.
  EXPECT_EQ(controls::GuideAddressFrom(bin.toStdString(), sourceGuide),
            QUrl::fromLocalFile(source + "/index.html").toString().toStdString());
  // If the source page is missing too, the installed location is returned even though nothing is
  // there.
  EXPECT_EQ(controls::GuideAddressFrom(bin.toStdString(), (root.path() + "/gone.html").toStdString()), installed)
      << "with no page anywhere the installed place is still the address";
  ASSERT_TRUE(touch(docs + "/index.html"));
  // Once an installed page exists it is preferred over the source page.
  EXPECT_EQ(controls::GuideAddressFrom(bin.toStdString(), sourceGuide), installed);
}

TEST_F(AboutBoxTest, ThePictureHas256ColoursAndTheIconIsDrawn) {
  const QImage picture = controls::AboutPicture();
  // A 50 by 68 picture with a full 256-entry palette.
  EXPECT_EQ(picture.size(), QSize(50, 68));
  EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
  EXPECT_EQ(picture.colorCount(), 256);
  // More than eight distinct colours shows the picture is really drawn, not a blank.
  EXPECT_GT(ColoursOf(picture).size(), 8u);
  for (int size : {32, 256}) {
    const QImage icon = controls::ApplicationIcon(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    // At both sizes the corner pixel is fully transparent and the centre fully opaque.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the corners are clear";
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
  }
}

}  // namespace
}  // namespace controlstest
