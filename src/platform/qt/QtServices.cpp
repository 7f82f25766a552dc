/*
 * Carries out the platform's services with Qt: message boxes, a yes/no question, number entry, a
 * file dialog, per-user settings, opening with the desktop, and measuring and drawing text into a
 * 24-bit bitmap. Each dialog is parented to the active window and run modally with exec.
 * CQtPlatform installs the services and the text renderer on construction and removes them on
 * destruction. ConnectMessageQueue lets the message queue ask for a drain whenever messages are
 * left waiting; a zero-delay Qt timer then dispatches them from Qt's event loop, and the
 * file-level drainScheduled flag keeps at most one such timer pending.
 */
#include "platform/qt/QtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QInputDialog>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "platform/Messages.h"

namespace platform {

namespace {

// An empty caption falls back to the application's name.
QString CaptionOr(const std::string& caption) {
  if (!caption.empty()) return QString::fromStdString(caption);
  return QApplication::applicationName();
}

// Carriage returns are removed first, so "a\r\nb" and "a\nb" both give the lines "a" and "b"; an
// empty text gives one empty line.
QStringList LinesOf(const std::string& text) {
  QString all = QString::fromStdString(text);
  all.remove(QLatin1Char('\r'));
  return all.split(QLatin1Char('\n'));
}

// True from the moment a drain timer is started until it fires; it is shared by every queue
// callback.
bool drainScheduled = false;

}  // namespace

void CQtServices::MessageBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, CaptionOr(caption), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setAccessibleName(CaptionOr(caption));
  box.exec();
}

bool CQtServices::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, CaptionOr(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setAccessibleName(CaptionOr(caption));
  // Every question asks before something is thrown away: Enter keeps it.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Both arguments are ignored; only the toolkit's single beep is played.
void CQtServices::Beep(int, int) { QApplication::beep(); }

// Cancelling gives no value; the spin box steps by 1 and is held within low..high.
std::optional<int> CQtServices::AskNumber(const std::string& caption, const std::string& label, int value, int low,
                                          int high) {
  bool ok = false;
  const int answer = QInputDialog::getInt(QApplication::activeWindow(), CaptionOr(caption),
                                          QString::fromStdString(label), value, low, high, 1, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

std::optional<std::vector<std::string>> CQtServices::RunFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setWindowTitle(request.open ? "Open" : "Save As");
  dialog.setAccessibleName(request.open ? "Open" : "Save As");
  QStringList filters;
  for (const auto& [description, pattern] : SplitFilter(request.filter)) filters << QString::fromStdString(FilterLabel(description, pattern));
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // A typed name without extension takes the chosen filter's, so the format written is the
  // one the person picked; the dialog checks for an existing file under that full name.
  const auto suffixFor = [&](qsizetype index) {
    // indexOf gives -1 for a filter not in the list, which is clamped to the first filter's
    // extension.
    return QString::fromStdString(ChosenFilterExtension(request.filter, size_t(std::max<qsizetype>(index, 0)),
                                                        request.defaultExtension));
  };
  // A filterIndex past the list falls back to the first filter; with three filters, an index of 5
  // offers filter 0.
  const qsizetype offered = request.filterIndex < size_t(filters.size()) ? qsizetype(request.filterIndex) : 0;
  if (!filters.isEmpty()) dialog.selectNameFilter(filters[offered]);
  dialog.setDefaultSuffix(suffixFor(offered));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&](const QString& chosen) { dialog.setDefaultSuffix(suffixFor(filters.indexOf(chosen))); });
  // The overwrite question is shown unless the request turns it off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  if (!request.initialDirectory.empty()) dialog.setDirectory(QString::fromStdString(request.initialDirectory));
  if (!request.initialFileName.empty()) {
    const QFileInfo initial(QString::fromStdString(request.initialFileName));
    // A directory in the initial file name overrides initialDirectory: "docs/report.txt" opens in
    // docs, while "report.txt" has path "." and keeps initialDirectory.
    if (!initial.path().isEmpty() && initial.path() != ".") dialog.setDirectory(initial.path());
    dialog.selectFile(initial.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
  // An accepted dialog that chose no file is answered as a cancel.
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

// Qt's pending events are handled between Hold and Release, then at most one queued message is
// dispatched; the result tells whether one was.
bool CQtServices::PumpOneMessage() {
  CMessageQueue& queue = MessageQueue();
  queue.Hold();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  const bool dispatched = queue.DispatchOne();
  queue.Release();
  return dispatched;
}

bool CQtServices::OpenWithDesktop(const std::string& target) {
  return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
}

namespace {

// A fresh QSettings is opened on every read and write, in the user's scope, with the application's
// name as both organisation and application.
QSettings ApplicationSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QApplication::applicationName(),
                   QApplication::applicationName());
}

}  // namespace

std::string CQtServices::ReadSetting(const std::string& key, const std::string& fallback) {
  const QVariant value = ApplicationSettings().value(QString::fromStdString(key));
  // A key never written gives the fallback; values are stored and read back as strings.
  return value.isValid() ? value.toString().toStdString() : fallback;
}

void CQtServices::WriteSetting(const std::string& key, const std::string& value) {
  ApplicationSettings().setValue(QString::fromStdString(key), QString::fromStdString(value));
}

Point CQtTextRenderer::Measure(const std::string& text) {
  const QFontMetrics metrics(QApplication::font());
  const QStringList lines = LinesOf(text);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return {width, int(lines.size()) * metrics.height()};
}

void CQtTextRenderer::Draw(CDib& bitmap, const Rect& clip, const Rect& box, const std::string& text, bool centre) {
  // Only the overlap of the clip, the bitmap and the box is touched; when it is empty, nothing is
  // drawn.
  const int left = std::max({clip.left, 0, box.left}), top = std::max({clip.top, 0, box.top});
  const int right = std::min({clip.right, bitmap.Width(), box.right});
  const int bottom = std::min({clip.bottom, bitmap.Height(), box.bottom});
  if (right <= left || bottom <= top) return;
  // Qt paints into a copy of the affected pixels, which then go back in whichever row order
  // the bitmap keeps.
  QImage area(right - left, bottom - top, QImage::Format_BGR888);
  // Three bytes per pixel; the existing pixels are copied in so that parts of the area left
  // without text keep them.
  for (int y = top; y < bottom; ++y) std::copy_n(bitmap.Row(y) + left * 3, (right - left) * 3, area.scanLine(y - top));
  {
    QPainter painter(&area);
    // The translation lets the text be placed in bitmap coordinates while it lands in the smaller
    // copy.
    painter.translate(-left, -top);
    const QFont font = QApplication::font();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QStringList lines = LinesOf(text);
    for (int i = 0; i < lines.size(); ++i) {
      const int width = metrics.horizontalAdvance(lines[i]);
      // Centring splits the spare width: a 100-wide box and a 40-wide line start at box.left + 30.
      // A line wider than the box gets a negative offset and is cut off at the copy's edge.
      const int x = centre ? box.left + (box.Width() - width) / 2 : box.left;
      const int y = box.top + i * metrics.height();
      // Each line gets a white background of its own width and height under black text.
      painter.fillRect(QRect(x, y, width, metrics.height()), Qt::white);
      painter.setPen(Qt::black);
      painter.drawText(x, y + metrics.ascent(), lines[i]);
    }
  }
  for (int y = top; y < bottom; ++y) std::copy_n(area.constScanLine(y - top), (right - left) * 3, bitmap.Row(y) + left * 3);
}

void ConnectMessageQueue() {
  // Repeated requests while a timer is pending are dropped; the single pending drain dispatches
  // everything waiting.
  MessageQueue().onLeftWaiting = [] {
    if (drainScheduled) return;
    drainScheduled = true;
    QTimer::singleShot(0, qApp, [] {
      // The flag is cleared before dispatching, so a message posted during the drain schedules a
      // fresh one.
      drainScheduled = false;
      MessageQueue().DispatchWaiting();
    });
  };
}

CQtPlatform::CQtPlatform() {
  SetServices(&services);
  SetTextRenderer(&text);
  ConnectMessageQueue();
}

CQtPlatform::~CQtPlatform() {
  SetServices(nullptr);
  // The renderer is cleared only if it is still this one; the services are cleared regardless.
  if (TextRenderer() == &text) SetTextRenderer(nullptr);
  MessageQueue().onLeftWaiting = nullptr;
}

}  // namespace platform
