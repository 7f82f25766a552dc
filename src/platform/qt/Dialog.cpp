// The dialog's life: making its frame, menu and client widget, running it modally, ending it.

#include "platform/qt/Dialog.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <utility>

#include "platform/qt/QtWindows.h"

namespace platform {

CDialog::CDialog(const DialogTemplate& dialogTemplate, CDialog* parent)
    : dialogTemplate(dialogTemplate), parent(parent) {}

CDialog::~CDialog() { DestroyWindow(); }

// When the frame already exists this returns true at once, so DoModal after Create reuses the same
// window. Without a QApplication it fails. Otherwise it builds the menu, then the client widget,
// sizes the frame and its surface, sends WM_INITDIALOG, and shows the frame only if the handler
// left it standing.
bool CDialog::Create() {
  if (frame) return true;
  if (!qApp) return false;
  // Cleared so that a dialog made again after an earlier EndDialog enters its modal loop again.
  ended = false;
  frame = new CFrameWidget(*this);
  frame->setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  frame->setAccessibleName(QString::fromStdString(dialogTemplate.caption));
  // View keys are collected here because their actions belong to the client widget, which does not
  // exist until the menu is built.
  std::vector<std::pair<unsigned, std::string>> viewKeys;
  for (const MenuPopup& popup : dialogTemplate.menu) {
    // "&File": Alt with the marked letter opens the menu.
    QMenu* menu = frame->menuBar()->addMenu(QString::fromStdString(popup.text));
    // The '&' marker is dropped from the accessible name, so "&File" is read as "File".
    menu->setAccessibleName(QString::fromStdString(popup.text).remove(QLatin1Char('&')));
    for (const MenuItem& item : popup.items) {
      if (item.command == 0) {
        menu->addSeparator();
        continue;
      }
      if (item.submenu) {
        QMenu* submenu = menu->addMenu(QString::fromStdString(item.text));
        const unsigned command = item.command;
        // Kept by command so that Submenu and SetSubmenu can find it. The message is sent rather
        // than posted, so the handler can fill the entries as the menu opens.
        submenus[command] = submenu;
        QObject::connect(submenu, &QMenu::aboutToShow, frame, [this, command] { SendMessage(WM_INITMENUPOPUP, command); });
        continue;
      }
      // A tab separates an entry's text from its shortcuts ("Load\tCtrl+O"), a bar one shortcut
      // from the next ("Redo\tCtrl+Shift+Z|Ctrl+Y"); each runs the same command and the menu
      // shows the first. An entry whose key is only shown keeps the tab in its text, which the
      // menu shows in its shortcut column.
      const std::string::size_type tab = item.text.find('\t');
      const bool viewKey = !item.viewKey.empty();
      // Traced for "Load\tCtrl+O": plain gives "Load" with Ctrl+O as its shortcut; viewKey "L"
      // gives "Load\tL" and still binds Ctrl+O window-wide; keyShownOnly keeps "Load\tCtrl+O" and
      // binds nothing. With no tab, substr(0, npos) keeps the whole text.
      const std::string shown = item.keyShownOnly ? item.text
                                : viewKey          ? item.text.substr(0, tab) + "\t" + item.viewKey
                                                   : item.text.substr(0, tab);
      QAction* action = menu->addAction(QString::fromStdString(shown));
      action->setCheckable(item.checkable);
      if (tab != std::string::npos && !item.keyShownOnly) {
        QList<QKeySequence> shortcuts;
        for (const QString& key : QString::fromStdString(item.text.substr(tab + 1)).split('|')) shortcuts.append(QKeySequence(key));
        action->setShortcuts(shortcuts);
      }
      const unsigned command = item.command;
      // Posted, not sent, so the command reaches its handler from the message queue rather than
      // from inside Qt's signal.
      QObject::connect(action, &QAction::triggered, frame, [this, command] { PostMessage(WM_COMMAND, command); });
      // The multimap holds several actions per command, so a menu entry and its view-key action
      // are enabled together.
      commandActions.emplace(command, action);
      if (viewKey) viewKeys.emplace_back(command, item.viewKey);
    }
  }
  // F10 opens the first menu, from where the arrow keys reach every entry.
  if (!dialogTemplate.menu.empty()) {
    // Parented to the frame, so it goes away when the frame is deleted.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), frame);
    QObject::connect(menuKey, &QShortcut::activated, frame, [this] {
      QMenuBar* bar = frame->menuBar();
      if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
    });
  }
  // DragAcceptFiles may have run before Create; its setting is applied to the new frame here.
  frame->setAcceptDrops(acceptFiles);
  client = new CClientWidget(*this, frame);
  frame->setCentralWidget(client);
  for (const auto& [command, key] : viewKeys) {
    auto* action = new QAction(client);
    action->setShortcut(QKeySequence(QString::fromStdString(key)));
    // WidgetShortcut fires only while the client widget itself has the focus, which keeps a plain
    // letter from reaching the command while a text field is being typed into.
    action->setShortcutContext(Qt::WidgetShortcut);
    client->addAction(action);
    QObject::connect(action, &QAction::triggered, frame, [this, command = command] { PostMessage(WM_COMMAND, command); });
    commandActions.emplace(command, action);
  }
  // Focus given to the frame passes on to the client widget, whose key handlers turn keys into
  // messages.
  frame->setFocusProxy(client);
  // The client palette's window colour becomes what BackgroundColour reports.
  const QColor face = client->palette().color(QPalette::Window);
  background = MakeRgb(face.red(), face.green(), face.blue());

  // For example, 200 by 100 units gives (1002/4, 1004/8) = 250 by 125 pixels. This is clamped to
  // the available screen, with the menu bar's height reserved because the frame is resized to the
  // client height plus the menu bar. Each side is at least 1.
  Point size = DialogUnitsToPixels(dialogTemplate.widthUnits, dialogTemplate.heightUnits);
  const int menuHeight = frame->menuBar()->sizeHint().height();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    size.x = std::min(size.x, available.width());
    size.y = std::min(size.y, available.height() - menuHeight);
  }
  size.x = std::max(size.x, 1);
  size.y = std::max(size.y, 1);
  frame->resize(size.x, size.y + menuHeight);
  if (!dialogTemplate.resizable) frame->setFixedSize(frame->size());
  // Held in client pixels: with device pixels at ratio 2, a 250-pixel width becomes 500.
  surfaceWanted = {ToClientPixels(size.x), ToClientPixels(size.y)};
  EnsureSurface();
  ApplyMinMaxInfo();

  // The handler runs before the window is shown and may destroy it; in that case Create fails
  // instead of showing a deleted frame.
  SendMessage(WM_INITDIALOG);
  if (!frame) return false;
  frame->show();
  if (frame->layout()) frame->layout()->activate();
  client->setFocus();
  frame->activateWindow();
  Invalidate(true);
  return true;
}

// Returns -1 when creation fails. The loop is skipped when EndDialog already ran during
// WM_INITDIALOG. The window is destroyed on every path, and the result is what EndDialog stored,
// or 0 if it never ran.
int CDialog::DoModal() {
  if (!Create()) return -1;
  if (!ended) {
    QEventLoop loop;
    runningModal = true;
    // If the frame is destroyed some other way, the loop still ends, so DoModal cannot wait on a
    // window that is gone.
    QObject::connect(frame, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
    modalLoop = &loop;
    loop.exec();
    modalLoop = nullptr;
    runningModal = false;
  }
  DestroyWindow();
  return result;
}

// Only hides the frame and stops the modal loop. Destroying the window is left to DoModal or to
// the caller of Create.
void CDialog::EndDialog(int value) {
  result = value;
  ended = true;
  if (frame) frame->hide();
  if (modalLoop) modalLoop->exit(value);
}

// Queued messages for this dialog are discarded first, and frame is nulled before the delete, so
// PostMessage drops anything posted while the widgets are torn down. The pointers cleared here
// point into the frame's widget tree. Control bars are only forgotten, not deleted.
void CDialog::DestroyWindow() {
  if (!frame) return;
  MessageQueue().Discard(this);
  QMainWindow* doomed = frame;
  frame = nullptr;
  clientShown = false;
  filesWhenShown.clear();
  client = nullptr;
  bars.clear();
  submenus.clear();
  commandActions.clear();
  delete doomed;
}

void CDialog::SetWindowText(const std::string& text) {
  if (!frame) return;
  const QString caption = QString::fromStdString(text);
  if (frame->windowTitle() == caption) return;
  frame->setWindowTitle(caption);
  frame->setAccessibleName(caption);
}

std::string CDialog::GetWindowText() const { return frame ? frame->windowTitle().toStdString() : std::string(); }

// An unknown command is ignored. These entries are not added to commandActions, so EnableMenuItem
// and CheckMenuItem do not reach them; each one's enabled flag is set here instead. A submenu with
// no entries is greyed.
void CDialog::SetSubmenu(unsigned command, const std::vector<MenuEntry>& entries) {
  QMenu* submenu = Submenu(command);
  if (!submenu) return;
  submenu->clear();
  for (const MenuEntry& entry : entries) {
    QAction* action = submenu->addAction(QString::fromStdString(entry.text));
    action->setEnabled(entry.enabled);
    const unsigned chosen = entry.command;
    QObject::connect(action, &QAction::triggered, frame, [this, chosen] { PostMessage(WM_COMMAND, chosen); });
  }
  submenu->setEnabled(!entries.empty());
}

void CDialog::EnableMenuItem(unsigned command, bool enabled) {
  const auto [first, last] = commandActions.equal_range(command);
  for (auto it = first; it != last; ++it) it->second->setEnabled(enabled);
}

// Only the first action for the command is consulted. That is the menu entry, because it was
// inserted before its view-key action and a multimap keeps equal keys in insertion order.
bool CDialog::MenuItemEnabled(unsigned command) const {
  const auto found = commandActions.find(command);
  return found != commandActions.end() && found->second->isEnabled();
}

// View-key actions are never checkable, so only the menu entry takes the mark.
void CDialog::CheckMenuItem(unsigned command, bool checked) {
  const auto [first, last] = commandActions.equal_range(command);
  for (auto it = first; it != last; ++it) {
    if (it->second->isCheckable()) it->second->setChecked(checked);
  }
}

bool CDialog::MenuItemChecked(unsigned command) const {
  const auto found = commandActions.find(command);
  return found != commandActions.end() && found->second->isChecked();
}

QMenu* CDialog::Submenu(unsigned command) const {
  const auto found = submenus.find(command);
  return found == submenus.end() ? nullptr : found->second;
}

void CDialog::SetIcon(const QIcon& icon) {
  if (frame) frame->setWindowIcon(icon);
}

}  // namespace platform
