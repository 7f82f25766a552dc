// The warp settings: their values and validation through the exchange, and the real dialog
// behind the Configuration button.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>
#include <map>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace editor;
using namespace deform;

// The dialog's controls as plain text, with the field that got the focus back.
class CFakeControls : public CExchangeTarget {
 public:
  // Returns an empty string for any id the test never set, so an untouched field reads as blank
  // text rather than failing the lookup.
  std::string GetItemText(unsigned id) const override {
    const auto found = texts.find(id);
    return found == texts.end() ? "" : found->second;
  }
  // The exchange writes through this when it fills the fields from the settings; the defaults test
  // reads the results back out of texts.
  void SetItemText(unsigned id, const std::string& text) override { texts[id] = text; }
  // Only the last id is kept, so after a refused field the test can check that the focus went to
  // that one field.
  void GotoItem(unsigned id) override { focused = id; }
  std::map<unsigned, std::string> texts;
  // Zero until GotoItem is called, so a test that expects no refusal would see 0 here.
  unsigned focused = 0;
};

// With false as the exchange's direction, the settings are written into the fields, so the five
// defaults appear as text in the fake controls.
TEST(WarpSettings, ShowsTheDefaultsInTheFields) {
  // Declared before the settings so that it outlives them and the exchange, which reports its
  // prompts through it in the tests below.
  platform::CRecordingServices services;
  CWarpSettingsDlg settings;
  CFakeControls controls;
  CDataExchange dx(controls, false);
  settings.DoDataExchange(dx);
  EXPECT_EQ(controls.texts[IDC_CELLS_X], "32");
  EXPECT_EQ(controls.texts[IDC_CELLS_Y], "32");
  EXPECT_EQ(controls.texts[IDC_LOCALNESS], "0.0004");
  EXPECT_EQ(controls.texts[IDC_SPEED], "2");
  EXPECT_EQ(controls.texts[IDC_LOCALNESS2], "1");
}

// One refusal: the control id to spoil, the text put in it, and the exact prompt it must bring up.
struct RefusedCase {
  unsigned field;
  const char* text;
  const char* prompt;
};

class RefusedField : public ::testing::TestWithParam<RefusedCase> {};

// Every field starts valid and only one is spoiled, so a single prompt is expected and its
// position in the order decides what gets stored.
TEST_P(RefusedField, BringsUpThePromptPutsTheFocusBackAndKeepsTheLaterFields) {
  const RefusedCase c = GetParam();
  platform::CRecordingServices services;
  CWarpSettingsDlg settings;
  CFakeControls controls;
  controls.texts = {{IDC_CELLS_X, "20"}, {IDC_CELLS_Y, "21"}, {IDC_LOCALNESS, "0.5"}, {IDC_SPEED, "3"},
                    {IDC_LOCALNESS2, "4"}};
  // Replaces the valid value of the refused field, leaving the other four valid.
  controls.texts[c.field] = c.text;
  // With true, the exchange reads the fields into the settings and sets failed when one is
  // refused.
  CDataExchange dx(controls, true);
  settings.DoDataExchange(dx);
  EXPECT_TRUE(dx.failed);
  // Exactly one prompt: the four other fields are valid, so any extra message would come from
  // something other than the spoiled field.
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, c.prompt);
  EXPECT_EQ(controls.focused, c.field);
  // Fields before the refused one are already stored, the ones after are not.
  if (c.field != IDC_CELLS_X) {
    EXPECT_EQ(settings.cellsX, 20u);
  }
  // Localness 2 is the last field and its text is "4", so a value of 1.0 shows that the exchange
  // stopped at the refused field before reaching it.
  EXPECT_DOUBLE_EQ(settings.localness2, 1.0);
}

// The prompt depends on how the text fails. "-0.1" and "1.5" for localness are out of range, while
// "fast" is not a number at all. For the cell counts, "0", "1" and "1001" are integers outside 2
// to 1000 and get the range prompt, but "-3" and "" get the positive-integer prompt, so that check
// comes first.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedField,
    ::testing::Values(RefusedCase{IDC_LOCALNESS, "1.5", "Please enter a number between 0 and 1."},
                      RefusedCase{IDC_LOCALNESS, "-0.1", "Please enter a number between 0 and 1."},
                      RefusedCase{IDC_LOCALNESS, "fast", "Please enter a number."},
                      RefusedCase{IDC_SPEED, "100.5", "Please enter a number between 0 and 100."},
                      RefusedCase{IDC_CELLS_X, "0", "Please enter an integer between 2 and 1000."},
                      RefusedCase{IDC_CELLS_X, "1", "Please enter an integer between 2 and 1000."},
                      RefusedCase{IDC_CELLS_Y, "1001", "Please enter an integer between 2 and 1000."},
                      RefusedCase{IDC_CELLS_Y, "-3", "Please enter a positive integer."},
                      RefusedCase{IDC_CELLS_X, "", "Please enter a positive integer."}));

// Each range end is accepted: cells 2 (even with a leading space) and 1000, localness 0, and speed
// 100. Localness 2 takes a fraction.
TEST(WarpSettings, AcceptsTheRangeEndsAndZeroForTheNumbers) {
  platform::CRecordingServices services;
  CWarpSettingsDlg settings;
  CFakeControls controls;
  controls.texts = {{IDC_CELLS_X, " 2"}, {IDC_CELLS_Y, "1000"}, {IDC_LOCALNESS, "0"}, {IDC_SPEED, "100"},
                    {IDC_LOCALNESS2, "0.25"}};
  CDataExchange dx(controls, true);
  settings.DoDataExchange(dx);
  EXPECT_FALSE(dx.failed);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(settings.cellsX, 2u);
  EXPECT_EQ(settings.cellsY, 1000u);
  EXPECT_DOUBLE_EQ(settings.localness, 0.0);
  EXPECT_DOUBLE_EQ(settings.speed, 100.0);
  EXPECT_DOUBLE_EQ(settings.localness2, 0.25);
}

// The real dialog, opened by the Configuration button and worked with keys and clicks.
class SettingsDialog : public EditorTest {
 protected:
  // Opens the dialog through the Configuration command and runs work on it while it is modal; the
  // test fails if WorkModal returns false. Each work ends by clicking a button or pressing Return
  // so that the dialog closes.
  void Configure(const std::function<void(QDialog&)>& work) { ASSERT_TRUE(WorkModal(viewer::ID_CONFIGURATION, work)); }
  // Fields are found by an objectName that holds the control id in decimal. The result is nullptr
  // if there is no match, and some callers use it without checking.
  static QLineEdit* Edit(QDialog& dialog, unsigned id) {
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
      if (edit->objectName() == QString::number(id)) return edit;
    }
    return nullptr;
  }
  // Selecting all first makes the typed text replace the field's value instead of adding to it.
  // The keys are sent as real events, so the dialog's focus and validation handling sees them.
  static void Type(QDialog& dialog, unsigned id, const char* text) {
    QLineEdit* edit = Edit(dialog, id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Finds a list by the same decimal-id objectName; the result is nullptr if there is none.
  static QComboBox* Choice(QDialog& dialog, unsigned id) {
    for (QComboBox* list : dialog.findChildren<QComboBox*>()) {
      if (list->objectName() == QString::number(id)) return list;
    }
    return nullptr;
  }
  // Picks the filter below the one shown, with the keyboard.
  static void ChooseNextFilter(QDialog& dialog) {
    // The Down key moves to the next item; on the last item it leaves the choice as it is, which
    // the filter test relies on.
    QComboBox* list = Choice(dialog, IDC_FINALIZE_FILTER);
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
  }
  // The centre tap of the zero-phase kernel: exactly 1 in the smooth bank, about 1.5 in the
  // sharpening one.
  double CentreTap() const { return window->engine.bank[24][24].data[2][2]; }
  // Leaving a field is what makes the dialog read it. processEvents lets that and any prompt
  // finish before the test looks at the settings or the messages.
  static void Tab(QDialog& dialog) {
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
  }
  // Clicks every button whose text matches exactly; if none matches, nothing happens and the
  // dialog stays open.
  static void Click(QDialog& dialog, const char* label) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == label) QTest::mouseClick(button, Qt::LeftButton);
    }
  }
};

// The Localness 2 field exists but is hidden. The filter list holds two items and opens on
// Sharpening.
TEST_F(SettingsDialog, OpensWithItsCaptionAndTheDefaults) {
  Configure([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Warp settings");
    EXPECT_EQ(Edit(dialog, IDC_CELLS_X)->text(), "32");
    EXPECT_EQ(Edit(dialog, IDC_LOCALNESS)->text(), "0.0004");
    EXPECT_EQ(Edit(dialog, IDC_SPEED)->text(), "2");
    EXPECT_FALSE(Edit(dialog, IDC_LOCALNESS2)->isVisible());
    ASSERT_NE(Choice(dialog, IDC_FINALIZE_FILTER), nullptr);
    EXPECT_EQ(Choice(dialog, IDC_FINALIZE_FILTER)->currentText(), "Sharpening");
    EXPECT_EQ(Choice(dialog, IDC_FINALIZE_FILTER)->count(), 2);
    Click(dialog, "Cancel");
  });
}

// Every shown label, button and field has at least the room its text needs in the default
// font, and no two of them overlap.
void ExpectNothingClipped(QDialog& dialog, const char* when) {
  // Lets pending layout run so that the sizes and positions read below are current.
  QApplication::processEvents();
  std::vector<QWidget*> shown;
  // Only direct children are checked, and only labels, buttons, edits and lists that are visible.
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))) {
      continue;
    }
    shown.push_back(w);
    QString text;
    // By default a widget needs its minimumSizeHint. A list is held to its sizeHint instead, so
    // that its items fit.
    QSize needed = w->minimumSizeHint();
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) {
      text = list->currentText();
      needed = list->sizeHint();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // An edit shows its value whole.
      text = edit->text();
      // An edit needs the width of its whole current text plus 8 pixels, and the height of its
      // minimum hint.
      needed = {edit->fontMetrics().horizontalAdvance(text) + 8, edit->minimumSizeHint().height()};
    }
    EXPECT_GE(w->width(), needed.width()) << when << ": \"" << text.toStdString() << "\" is cut off";
    EXPECT_GE(w->height(), needed.height()) << when << ": \"" << text.toStdString() << "\" is cut off";
    EXPECT_TRUE(dialog.rect().contains(w->geometry())) << when << ": \"" << text.toStdString() << "\" leaves the window";
  }
  // Each pair of shown widgets is compared once. For n widgets that is n(n-1)/2 checks, for
  // example 45 for ten.
  for (size_t a = 0; a < shown.size(); ++a)
    for (size_t b = a + 1; b < shown.size(); ++b)
      EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
          << when << ": " << shown[a]->metaObject()->className() << " and " << shown[b]->metaObject()->className()
          << " overlap";
}

// Returns the first label whose text matches exactly, including any colon, or nullptr if none
// does.
QLabel* LabelWithText(QDialog& dialog, const char* text) {
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  return nullptr;
}

TEST_F(SettingsDialog, EveryTextFitsAndTheDialogResizes) {
  Configure([&](QDialog& dialog) {
    ExpectNothingClipped(dialog, "as opened");
    // The two point counts say which axis they are for, on the screen and in their tips.
    for (const auto& [text, id, direction] : {std::tuple{"N of cells X:", IDC_CELLS_X, "left to right"},
                                              std::tuple{"N of cells Y:", IDC_CELLS_Y, "top to bottom"}}) {
      QLabel* label = LabelWithText(dialog, text);
      ASSERT_NE(label, nullptr) << text;
      EXPECT_NE(label->toolTip().indexOf(direction), -1) << label->toolTip().toStdString();
      EXPECT_EQ(Edit(dialog, id)->toolTip(), label->toolTip());
    }
    QLabel* description = LabelWithText(dialog, "increase this value to make deformation more local");
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == "OK") ok = button;
    }
    ASSERT_NE(description, nullptr);
    ASSERT_NE(ok, nullptr);
    // Taken before the resize so that growth and the buttons' fixed size can be measured against
    // them.
    const QSize opened = dialog.size(), okSize = ok->size();
    const int descriptionWidth = description->width();

    // Larger: the texts get the room, the buttons keep their size and stay at the right.
    dialog.resize(opened + QSize(240, 120));
    ExpectNothingClipped(dialog, "made larger");
    EXPECT_GT(description->width(), descriptionWidth);
    EXPECT_EQ(ok->size(), okSize);
    // Staying at the right means passing the furthest x the button could have had in the opened
    // dialog. For example, with an opened width of 400 and a button width of 80, x must exceed
    // 320.
    EXPECT_GT(ok->x(), opened.width() - okSize.width());
    // No smaller than what shows every text whole.
    dialog.resize(10, 10);
    EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
    ExpectNothingClipped(dialog, "made as small as it goes");
    Click(dialog, "Cancel");
  });
}

// A screen reader names each field by the label beside it, not by its control number.
TEST_F(SettingsDialog, EachFieldIsNamedByItsLabel) {
  Configure([&](QDialog& dialog) {
    const struct {
      unsigned id;
      const char* name;
    } fields[] = {{IDC_CELLS_X, "N of cells X"},
                  {IDC_CELLS_Y, "N of cells Y"},
                  {IDC_LOCALNESS, "Localness"},
                  {IDC_SPEED, "Speed"},
                  {IDC_LOCALNESS2, "Localness 2"}};
    // The accessible name is the label's text without its colon, not the number in objectName.
    for (const auto& field : fields) {
      QLineEdit* edit = Edit(dialog, field.id);
      ASSERT_NE(edit, nullptr) << field.name;
      QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(edit);
      ASSERT_NE(shown, nullptr) << field.name;
      EXPECT_EQ(shown->text(QAccessible::Name).toStdString(), field.name);
    }
    // A list box is named through the label it is labelled by.
    QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(Choice(dialog, IDC_FINALIZE_FILTER));
    ASSERT_NE(filter, nullptr);
    const auto labels = filter->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), "Finalize filter:");
    Click(dialog, "Cancel");
  });
}

// Tabbing out of the bad value prompts once and returns the focus. OK then prompts a second time
// and leaves the dialog open, and Cancel leaves the default in place.
TEST_F(SettingsDialog, LocalnessOfOnePointFiveIsRefusedAndTheFocusReturns) {
  Configure([&](QDialog& dialog) {
    Type(dialog, IDC_LOCALNESS, "1.5");
    Tab(dialog);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "Please enter a number between 0 and 1.");
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, IDC_LOCALNESS));
    Click(dialog, "OK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(services.messages.size(), 2u);
    Click(dialog, "Cancel");
  });
  EXPECT_DOUBLE_EQ(window->settings.localness, 0.0004);
}

// Each Tab stores its field in the window's settings while the dialog is still open. Cancel must
// bring back all five values, including Localness 2, which was never touched, without any prompt.
TEST_F(SettingsDialog, CancelAfterFocusChangesRestoresAllFiveValues) {
  Configure([&](QDialog& dialog) {
    Type(dialog, IDC_CELLS_X, "10");
    Tab(dialog);
    Type(dialog, IDC_CELLS_Y, "11");
    Tab(dialog);
    Type(dialog, IDC_LOCALNESS, "0.01");
    Tab(dialog);
    Type(dialog, IDC_SPEED, "7");
    Tab(dialog);
    // The focus changes have already stored the values.
    EXPECT_EQ(window->settings.cellsX, 10u);
    EXPECT_DOUBLE_EQ(window->settings.speed, 7.0);
    Click(dialog, "Cancel");
  });
  EXPECT_EQ(window->settings.cellsX, 32u);
  EXPECT_EQ(window->settings.cellsY, 32u);
  EXPECT_DOUBLE_EQ(window->settings.localness, 0.0004);
  EXPECT_DOUBLE_EQ(window->settings.speed, 2.0);
  EXPECT_DOUBLE_EQ(window->settings.localness2, 1.0);
  EXPECT_TRUE(services.messages.empty());
}

// The drag leaves a deformed picture. Changing only the X count with Return must lay 16 by 32 flat
// points over the same rectangle, from 40 to 159 and from 20 to 79, without redrawing the picture.
TEST_F(SettingsDialog, OkWithSixteenPointsLaysAFlatLatticeOverTheSameRectangleAndKeepsThePicture) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(10, 5));
  image::CImageRecord deformed(false, 0, 0);
  image::CopyRecord(deformed, window->displayImage);
  Configure([&](QDialog& dialog) {
    Type(dialog, IDC_CELLS_X, "16");
    QTest::keyClick(Edit(dialog, IDC_CELLS_X), Qt::Key_Return);
  });
  ASSERT_EQ(window->PointsX(), 16);
  ASSERT_EQ(window->PointsY(), 32);
  EXPECT_DOUBLE_EQ(Node(1, 1).x, 40.0);
  EXPECT_DOUBLE_EQ(Node(16, 32).x, 159.0);
  EXPECT_DOUBLE_EQ(Node(16, 32).y, 79.0);
  EXPECT_DOUBLE_EQ(Node(8, 8).x, Node(8, 8).restX);
  // The samples are taken every 5 pixels. red.data is indexed [x][y].
  for (int x = 0; x < 200; x += 5) {
    for (int y = 0; y < 100; y += 5) ASSERT_EQ(window->displayImage.red.data[x][y], deformed.red.data[x][y]);
  }
}

// Only the point counts lay the lattice anew: OK with Localness or Speed changed keeps the
// dragged lattice where it is.
TEST_F(SettingsDialog, OkWithOnlyLocalnessOrSpeedChangedKeepsTheLattice) {
  const std::pair<unsigned, const char*> changes[] = {{IDC_LOCALNESS, "0.001"}, {IDC_SPEED, "3"}};
  // The window is reopened for each change, so the second case does not start from the first
  // case's dialog result.
  for (const auto& [id, text] : changes) {
    OpenWindow(400, 300);
    LoadPattern(200, 100);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(10, 5));
    const auto before = Lattice();
    // Makes sure the drag moved the centre point, so that the equal-lattice check below is
    // meaningful.
    ASSERT_NE(Node(16, 16).x, Node(16, 16).restX);
    Configure([&](QDialog& dialog) {
      Type(dialog, id, text);
      QTest::keyClick(Edit(dialog, id), Qt::Key_Return);
    });
    EXPECT_TRUE(SameLattice(Lattice(), before)) << text;
  }
}

TEST_F(SettingsDialog, TheSmoothFilterChosenWithOkIsUsedAndKeptForTheNextRun) {
  // The sharpening filter is the default; its centre tap is above 1.5.
  EXPECT_GT(CentreTap(), 1.5);
  Configure([&](QDialog& dialog) {
    ChooseNextFilter(dialog);
    EXPECT_EQ(Choice(dialog, IDC_FINALIZE_FILTER)->currentText(), "Smooth");
    Click(dialog, "OK");
  });
  EXPECT_EQ(window->settings.finalizeFilter, kSmoothFilter);
  EXPECT_EQ(CentreTap(), 1.0);
  EXPECT_EQ(services.settings[kFinalizeFilterSetting], "Smooth");

  // The next run starts with it, and shows it.
  CWarpEditorDlg nextRun(nullptr);
  EXPECT_EQ(nextRun.settings.finalizeFilter, kSmoothFilter);
  EXPECT_EQ(nextRun.engine.bank[24][24].data[2][2], 1.0);
  Configure([&](QDialog& dialog) {
    EXPECT_EQ(Choice(dialog, IDC_FINALIZE_FILTER)->currentText(), "Smooth");
    ChooseNextFilter(dialog);  // past the last item: stays
    // Up goes back from Smooth to Sharpening, and OK stores that in both the settings and the kept
    // store.
    QTest::keyClick(Choice(dialog, IDC_FINALIZE_FILTER), Qt::Key_Up);
    Click(dialog, "OK");
  });
  EXPECT_EQ(window->settings.finalizeFilter, kSharpeningFilter);
  EXPECT_GT(CentreTap(), 1.5);
  EXPECT_EQ(services.settings[kFinalizeFilterSetting], "Sharpening");
}

// The filter change is stored while the dialog is open, because Tab reads every field. Cancel must
// bring back the filter and its bank, and must write nothing to the kept settings.
TEST_F(SettingsDialog, CancelKeepsTheFilterItsBankAndTheKeptChoice) {
  Configure([&](QDialog& dialog) {
    ChooseNextFilter(dialog);
    // Leaving an edit reads every field back, the filter too.
    Type(dialog, IDC_SPEED, "3");
    Tab(dialog);
    EXPECT_EQ(window->settings.finalizeFilter, kSmoothFilter);
    Click(dialog, "Cancel");
  });
  EXPECT_EQ(window->settings.finalizeFilter, kSharpeningFilter);
  EXPECT_GT(CentreTap(), 1.5);
  EXPECT_TRUE(services.settings.empty());
}

// Every choice is found again by the next run (a window made anew with the same kept
// settings): the dialog's counts, localness, speed, pull radius and filter, the cell mode, the JPEG quality,
// the folder of the last file, the window's size and place, and the recent files.
TEST_F(SettingsDialog, EveryChoiceSurvivesARestart) {
  // Each Type moves the focus and so stores the previous field; the last Tab stores the filter and
  // the speed.
  Configure([&](QDialog& dialog) {
    Type(dialog, IDC_CELLS_X, "20");
    Type(dialog, IDC_CELLS_Y, "12");
    Type(dialog, IDC_LOCALNESS, "0.0012");
    Type(dialog, IDC_SPEED, "3.5");
    ChooseNextFilter(dialog);
    Tab(dialog);
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
      if (box->objectName() != QString::number(IDC_PULL_IN_IMAGE_PIXELS)) continue;
      box->setFocus(Qt::OtherFocusReason);
      // Space checks the box; the loop only touches the box whose objectName holds that id.
      QTest::keyClick(box, Qt::Key_Space);
      EXPECT_TRUE(box->isChecked());
    }
    Click(dialog, "OK");
  });
  ClickToolButton(viewer::ID_TRIANGLE_MODE);
  // The answer is queued before the menu item is triggered, because the number question takes its
  // reply from this queue.
  services.numberAnswers.push_back(65);
  QAction* quality = nullptr;
  // Searches the first menu for the item by its text, which ends with a single ellipsis character.
  for (QAction* action : window->Frame()->menuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == "JPEG Quality\u2026") quality = action;
  }
  ASSERT_NE(quality, nullptr);
  quality->trigger();
  Settle();
  ASSERT_EQ(services.numberQuestions.size(), 1u);
  // The question shows the current quality in the range 1 to 100.
  EXPECT_EQ(services.numberQuestions[0].value, viewer::kDefaultJpegQuality);
  EXPECT_EQ(services.numberQuestions[0].low, 1);
  EXPECT_EQ(services.numberQuestions[0].high, 100);
  // Loading a file gives the next run a last folder and a recent file to find.
  LoadPattern(60, 50);
  window->Frame()->setGeometry(70, 60, 520, 430);
  Settle();
  Command(viewer::ID_FILE_EXIT);
  ASSERT_TRUE(window->Ended());

  // Create is needed here, unlike the constructor-only runs, because the frame's geometry is
  // checked.
  CWarpEditorDlg nextRun(nullptr);
  ASSERT_TRUE(nextRun.Create());
  Settle();
  EXPECT_EQ(nextRun.settings.cellsX, 20u);
  EXPECT_EQ(nextRun.settings.cellsY, 12u);
  EXPECT_EQ(nextRun.settings.localness, 0.0012);
  EXPECT_EQ(nextRun.settings.speed, 3.5);
  EXPECT_EQ(nextRun.settings.finalizeFilter, kSmoothFilter);
  EXPECT_TRUE(nextRun.settings.pullInImagePixels);
  EXPECT_EQ(nextRun.cellMode, CellMode::triangle);
  EXPECT_NE(nextRun.CommandStyle(viewer::ID_TRIANGLE_MODE) & platform::TBBS_CHECKED, 0u);
  EXPECT_EQ(nextRun.jpegQuality, 65);
  EXPECT_EQ(std::string(nextRun.displayImage.raster.directory.text), scratch);
  ASSERT_FALSE(nextRun.recentFiles.Paths().empty());
  EXPECT_EQ(nextRun.recentFiles.Paths().front(), lastPath);
  EXPECT_EQ(nextRun.Frame()->geometry(), QRect(70, 60, 520, 430));
  // The kept counts lay the next picture's lattice.
  services.QueueDialogAnswer(lastPath);
  nextRun.PostMessage(platform::WM_COMMAND, viewer::ID_FILE_LOAD);
  Settle();
  EXPECT_EQ(nextRun.PointsX(), 20);
  EXPECT_EQ(nextRun.PointsY(), 12);
}

TEST_F(SettingsDialog, EveryCellModeIsKeptByItsName) {
  for (const CellMode mode : {CellMode::smooth, CellMode::triangle, CellMode::quad}) {
    ClickToolButton(mode == CellMode::smooth     ? viewer::ID_SMOOTH_MODE
                    : mode == CellMode::triangle ? viewer::ID_TRIANGLE_MODE
                                                 : viewer::ID_QUAD_MODE);
    // Each mode is stored under its name, and a newly constructed window reads that name back into
    // the same mode.
    EXPECT_EQ(services.settings[kCellModeSetting], CellModeName(mode));
    CWarpEditorDlg nextRun(nullptr);
    EXPECT_EQ(nextRun.cellMode, mode) << CellModeName(mode);
  }
}

// A kept value that the dialog would refuse is not taken; the default stays.
TEST(WarpSettings, KeptValuesOutOfRangeOrUnreadableAreIgnored) {
  // Every value is unusable. "1" is below 2, "12x" has trailing text, 2 is above 1, -1 is
  // negative, "hexagon" is not a mode, 0 is below 1, and the folder does not exist.
  platform::CRecordingServices services;
  services.settings = {{kPointsXSetting, "1"},    {kPointsYSetting, "12x"},     {kLocalnessSetting, "2"},
                       {kSpeedSetting, "-1"},     {kCellModeSetting, "hexagon"}, {viewer::kJpegQualitySetting, "0"},
                       {viewer::kLastFolderSetting, "/no/such/folder"}};
  CWarpEditorDlg editor(nullptr);
  EXPECT_EQ(editor.settings.cellsX, 32u);
  EXPECT_EQ(editor.settings.cellsY, 32u);
  EXPECT_DOUBLE_EQ(editor.settings.localness, 0.0004);
  EXPECT_DOUBLE_EQ(editor.settings.speed, 2.0);
  // Quad is the cell mode a window starts with when no usable mode is kept.
  EXPECT_EQ(editor.cellMode, CellMode::quad);
  EXPECT_EQ(editor.jpegQuality, viewer::kDefaultJpegQuality);
  // The directory text may be null, so it is compared as an empty string in that case.
  EXPECT_NE(std::string(editor.displayImage.raster.directory.text ? editor.displayImage.raster.directory.text : ""),
            "/no/such/folder");
}

// An unknown filter name falls back to sharpening, and the bank is built to match it.
TEST(WarpSettings, AnUnknownKeptFilterStartsWithTheSharpeningOne) {
  platform::CRecordingServices services;
  services.settings[kFinalizeFilterSetting] = "Blurry";
  CWarpEditorDlg editor(nullptr);
  EXPECT_EQ(editor.settings.finalizeFilter, kSharpeningFilter);
  EXPECT_GT(editor.engine.bank[24][24].data[2][2], 1.5);
}

}  // namespace
}  // namespace editortest
