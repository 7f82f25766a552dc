// The keyboard alone: Edit/Finalize with its keys, and the menus reached by Alt and F10.

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class Keyboard : public EditorTest {
 protected:
  void Activate() {
    window->Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Frame()));
  }
  QAction* EditEntry(const QString& text) {
    for (QAction* menu : window->Frame()->menuBar()->actions()) {
      if (menu->text() != "&Edit" || !menu->menu()) continue;
      for (QAction* action : menu->menu()->actions()) {
        if (action->text().section('\t', 0, 0) == text) return action;
      }
    }
    return nullptr;
  }
  void Deform() {
    LoadPattern(200, 100);
    services.messages.clear();
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(12, 7));
    RightRelease(press + QPoint(12, 7));
  }
};

// Edit/Finalize shows F, the button's letter, and is greyed, as the button is, until there is
// something to finalize.
TEST_F(Keyboard, TheEditMenuHasFinalizeWithItsKeyAvailableAsTheButtonIs) {
  QAction* finalize = EditEntry("Finalize");
  ASSERT_NE(finalize, nullptr);
  EXPECT_EQ(finalize->text().section('\t', 1), "F");
  EXPECT_EQ(finalize->shortcut(), QKeySequence("Ctrl+Shift+F"));
  EXPECT_FALSE(finalize->isEnabled());
  LoadPattern(200, 100);
  EXPECT_FALSE(finalize->isEnabled());
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(12, 7));
  RightRelease(press + QPoint(12, 7));
  EXPECT_TRUE(finalize->isEnabled());
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  finalize->trigger();
  Settle();
  EXPECT_TRUE(window->finalized);
  EXPECT_FALSE(finalize->isEnabled());
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
}

// F on the picture and Ctrl+Shift+F anywhere in the window finalize as the button does; with
// nothing to finalize either does nothing at all.
TEST_F(Keyboard, FOnThePictureAndCtrlShiftFFinalize) {
  const struct {
    const char* what;
    bool onView;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"F on the view", true, Qt::NoModifier}, {"Ctrl+Shift+F", false, Qt::ControlModifier | Qt::ShiftModifier}};
  for (const auto& k : keys) {
    OpenWindow(400, 300);
    Activate();
    auto press = [&] {
      QTest::keyClick(k.onView ? Client() : static_cast<QWidget*>(window->Frame()), Qt::Key_F, k.modifiers);
      Settle();
    };
    LoadPattern(200, 100);
    services.messages.clear();
    press();
    EXPECT_TRUE(services.messages.empty()) << k.what;
    EXPECT_FALSE(window->finalized) << k.what;
    const QPoint at = ClientOf(100, 50);
    RightDrag(at, at + QPoint(12, 7));
    RightRelease(at + QPoint(12, 7));
    Client()->setFocus();
    press();
    EXPECT_TRUE(window->finalized) << k.what;
    ASSERT_FALSE(services.messages.empty()) << k.what;
    EXPECT_EQ(services.messages.back().text, editor::kFinalizedMessage) << k.what;
  }
}

// Alt with a menu's marked letter opens it, and F10 opens the first, from where the arrow keys
// go on; none of them finalizes.
TEST_F(Keyboard, AltWithTheLetterAndF10OpenTheMenus) {
  Deform();
  Activate();
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* menu;
  } cases[] = {{"Alt+F", Qt::Key_F, Qt::AltModifier, "File"},
               {"Alt+E", Qt::Key_E, Qt::AltModifier, "Edit"},
               {"Alt+V", Qt::Key_V, Qt::AltModifier, "View"},
               {"Alt+H", Qt::Key_H, Qt::AltModifier, "Help"},
               {"F10", Qt::Key_F10, Qt::NoModifier, "File"}};
  for (const auto& c : cases) {
    QTest::keyClick(window->Frame(), c.key, c.modifiers);
    QMenu* open = nullptr;
    for (int i = 0; i < 50 && !open; ++i) {
      QCoreApplication::processEvents();
      open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) QTest::qWait(10);
    }
    if (!open) {
      ADD_FAILURE() << c.what << " opened no menu";
      continue;
    }
    EXPECT_EQ(open->accessibleName().toStdString(), c.menu) << c.what;
    QTest::keyClick(open, Qt::Key_Escape);
    QCoreApplication::processEvents();
    if (QWidget* still = QApplication::activePopupWidget()) still->close();
    Settle();
    EXPECT_FALSE(window->finalized) << c.what;
  }
}

}  // namespace
}  // namespace editortest
