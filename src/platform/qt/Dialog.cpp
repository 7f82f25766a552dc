// The dialog's life: making its frame, menu and client widget, running it modally, ending it.

#include "platform/qt/Dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "platform/qt/QtWindows.h"

namespace platform {

CDialog::CDialog(const DialogTemplate& dialogTemplate, CDialog* parent)
    : dialogTemplate(dialogTemplate), parent(parent) {}

CDialog::~CDialog() { DestroyWindow(); }

bool CDialog::Create() {
  if (frame) return true;
  if (!qApp) return false;
  ended = false;
  frame = new CFrameWidget(*this);
  frame->setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  frame->setAccessibleName(QString::fromStdString(dialogTemplate.caption));
  for (const MenuPopup& popup : dialogTemplate.menu) {
    QMenu* menu = frame->menuBar()->addMenu(QString::fromStdString(popup.text));
    menu->setAccessibleName(QString::fromStdString(popup.text));
    for (const MenuItem& item : popup.items) {
      if (item.command == 0) {
        menu->addSeparator();
        continue;
      }
      // A tab separates an entry's text from its shortcut ("Load\tCtrl+O"); the shortcut
      // runs the same command and the menu shows it.
      const std::string::size_type tab = item.text.find('\t');
      // A menu shows what follows a tab in an entry's text in its shortcut column.
      QAction* action = menu->addAction(QString::fromStdString(item.keyShownOnly ? item.text : item.text.substr(0, tab)));
      if (tab != std::string::npos && !item.keyShownOnly) {
        action->setShortcut(QKeySequence(QString::fromStdString(item.text.substr(tab + 1))));
      }
      const unsigned command = item.command;
      QObject::connect(action, &QAction::triggered, frame, [this, command] { PostMessage(WM_COMMAND, command); });
    }
  }
  frame->setAcceptDrops(acceptFiles);
  client = new CClientWidget(*this, frame);
  frame->setCentralWidget(client);
  frame->setFocusProxy(client);
  const QColor face = client->palette().color(QPalette::Window);
  background = MakeRgb(face.red(), face.green(), face.blue());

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
  surfaceWanted = size;
  EnsureSurface();
  ApplyMinMaxInfo();

  SendMessage(WM_INITDIALOG);
  if (!frame) return false;
  frame->show();
  if (frame->layout()) frame->layout()->activate();
  client->setFocus();
  frame->activateWindow();
  Invalidate(true);
  return true;
}

int CDialog::DoModal() {
  if (!Create()) return -1;
  if (!ended) {
    QEventLoop loop;
    runningModal = true;
    QObject::connect(frame, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
    modalLoop = &loop;
    loop.exec();
    modalLoop = nullptr;
    runningModal = false;
  }
  DestroyWindow();
  return result;
}

void CDialog::EndDialog(int value) {
  result = value;
  ended = true;
  if (frame) frame->hide();
  if (modalLoop) modalLoop->exit(value);
}

void CDialog::DestroyWindow() {
  if (!frame) return;
  MessageQueue().Discard(this);
  QMainWindow* doomed = frame;
  frame = nullptr;
  clientShown = false;
  filesWhenShown.clear();
  client = nullptr;
  bars.clear();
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

void CDialog::SetIcon(const QIcon& icon) {
  if (frame) frame->setWindowIcon(icon);
}

}  // namespace platform
