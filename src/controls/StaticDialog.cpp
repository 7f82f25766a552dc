/*
 * Builds a Qt dialog window from a template of items measured in dialog units, and runs it either
 * modally or modelessly. CreateWindow converts each item to a label or push button, tags it with
 * its identifier, then runs OnInitDialog, where subclasses attach CStatic objects through
 * DDX_Control. EndDialog is the single exit path: it is reached from buttons, from Escape and
 * closing through the widget's accept and reject, and from code. It records the result and
 * finishes the Qt dialog. DestroyWindow tells the attached controls first, then deletes the widget
 * and all its children.
 */
#include "controls/StaticDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "platform/Messages.h"
#include "platform/qt/Application.h"
#include "platform/qt/Dialog.h"

namespace controls {

namespace {

// Routes Qt's own accept and reject (Enter, Escape, the close box) through the owner's EndDialog,
// so the result is always recorded there; Finish calls the base done directly, which hides the
// dialog and ends exec without re-entering accept or reject.
class CStaticDialogWidget : public QDialog {
 public:
  CStaticDialogWidget(CStaticDialog& owner, QWidget* parent) : QDialog(parent), owner(owner) {}
  void reject() override { owner.EndDialog(platform::IDCANCEL); }
  void accept() override { owner.EndDialog(platform::IDOK); }
  void Finish(int result) { QDialog::done(result); }

 private:
  CStaticDialog& owner;
};

QString TextOf(const DialogItem& item) {
  // Carriage returns are stripped, so template texts with CRLF line ends break once per line
  // rather than showing a stray character.
  QString text = QString::fromStdString(item.text);
  text.remove(QLatin1Char('\r'));
  return text;
}

QRect PixelRect(const DialogItem& item) {
  // Origin and extent are converted separately, so the pixel width is the converted unit width
  // rather than the difference of two converted corners.
  const platform::Point at = platform::DialogUnitsToPixels(item.x, item.y);
  const platform::Point extent = platform::DialogUnitsToPixels(item.width, item.height);
  return {at.x, at.y, extent.x, extent.y};
}

// Texts whose rectangle holds more than one line wrap inside it; one-line texts keep to theirs.
bool Wraps(const DialogItem& item) { return item.kind == DialogItem::Kind::text && item.height >= 16; }

}  // namespace

CStaticDialog::CStaticDialog(StaticDialogTemplate dialogTemplate, platform::CDialog* parent)
    : dialogTemplate(std::move(dialogTemplate)), parent(parent) {}

CStaticDialog::~CStaticDialog() { DestroyWindow(); }

// Only wrapping texts are measured here; one-line texts widen their own rectangles instead in
// CreateWindow.
QFont CStaticDialog::FittingFont() const {
  QFont fitted = QApplication::font();
  // The template's font is a small sans serif of eight points; the size goes down until the
  // longest texts fit their rectangles, and no further than legibility allows.
  for (int pixels = 11; pixels >= 7; --pixels) {
    // When no size from 11 down to 7 fits, the loop runs out with 7 set, so the smallest size is
    // returned rather than the largest.
    fitted.setPixelSize(pixels);
    const QFontMetrics metrics(fitted);
    const bool fits = std::all_of(dialogTemplate.items.begin(), dialogTemplate.items.end(), [&](const DialogItem& item) {
      if (!Wraps(item)) return true;
      const QRect box = PixelRect(item);
      // The near-unbounded height lets boundingRect report the full wrapped height, which is then
      // compared with the rectangle's real height.
      return metrics.boundingRect(QRect(0, 0, box.width(), INT_MAX / 2), Qt::TextWordWrap, TextOf(item)).height() <=
             box.height();
    });
    if (fits) break;
  }
  return fitted;
}

bool CStaticDialog::Create() { return CreateWindow(false); }

bool CStaticDialog::CreateWindow(bool modal) {
  // A second Create or DoModal while the window exists does not build a second window.
  if (widget) return true;
  if (!qApp) return false;
  QWidget* owner = nullptr;
  if (parent) owner = parent->Frame();
  else if (platform::CWinApp* app = platform::CurrentApplication(); app && app->mainWindow) owner = app->mainWindow->Frame();
  auto* dialog = new CStaticDialogWidget(*this, owner);
  widget = dialog;
  // Reset before OnInitDialog runs, so that an EndDialog called from it is seen by DoModal.
  ended = false;
  // The font is fixed before any child is made, so labels inherit it, and the width measurement of
  // one-line texts uses the same metrics.
  font = FittingFont();
  dialog->setFont(font);
  dialog->setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  dialog->setAccessibleName(QString::fromStdString(dialogTemplate.caption));
  const platform::Point size = platform::DialogUnitsToPixels(dialogTemplate.widthUnits, dialogTemplate.heightUnits);
  dialog->setFixedSize(size.x, size.y);

  QPushButton* defaultButton = nullptr;
  for (const DialogItem& item : dialogTemplate.items) {
    QRect box = PixelRect(item);
    QWidget* made = nullptr;
    switch (item.kind) {
      case DialogItem::Kind::text:
      case DialogItem::Kind::centredText: {
        auto* label = new QLabel(TextOf(item), dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(Wraps(item));
        const bool centred = item.kind == DialogItem::Kind::centredText;
        label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        // Records the static style of the text as a property that other code can read back from
        // the widget.
        label->setProperty("controlStyle", centred ? unsigned(SS_CENTER) : unsigned(SS_LEFT));
        // Labels let mouse events pass through to the dialog beneath them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // A one-line text longer than its rectangle is not cut off; a centred one grows about its
        // middle, as far as the window lets it.
        if (!Wraps(item)) {
          // For example, a centred box at x 100, 40 wide (centre 119), needing 60: the left edge
          // becomes clamp(89, 0, window width − 60) = 89 in a 300-pixel window. A left-aligned
          // text keeps its left edge and grows rightward.
          const int needed = QFontMetrics(font).horizontalAdvance(label->text()) + 1;
          if (needed > box.width()) {
            const int middle = box.center().x();
            box.setWidth(needed);
            if (centred) box.moveLeft(std::clamp(middle - needed / 2, 0, std::max(size.x - needed, 0)));
          }
        }
        made = label;
        break;
      }
      case DialogItem::Kind::picture:
      case DialogItem::Kind::icon: {
        auto* label = new QLabel(dialog);
        label->setAlignment(Qt::AlignCenter);
        if (item.staticEdge) {
          label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
          label->setLineWidth(1);
        }
        // Two pixels are kept for a one-pixel frame on each side, whether or not the edge is
        // drawn.
        const QSize room = box.size() - QSize(2, 2);
        const QImage picture = ItemPicture(item);
        // With the default ItemPicture the image is null and the label stays empty.
        if (!picture.isNull()) {
          label->setPixmap(QPixmap::fromImage(picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        made = label;
        break;
      }
      case DialogItem::Kind::defaultButton: {
        auto* button = new QPushButton(QString::fromStdString(item.text), dialog);
        button->setDefault(true);
        button->setAccessibleName(QString::fromStdString(item.text));
        const unsigned id = item.id;
        // The button's identifier becomes the dialog's result.
        QObject::connect(button, &QPushButton::clicked, dialog, [this, id] { EndDialog(int(id)); });
        defaultButton = button;
        made = button;
        break;
      }
    }
    made->setGeometry(box);
    // Identifier 0 gets no property, matching GetDlgItem, which never looks 0 up.
    if (item.id) made->setProperty("controlId", item.id);
  }
  // A false OnInitDialog means it placed the focus itself, so the default button does not take it.
  if (!OnInitDialog() && defaultButton) defaultButton = nullptr;
  // OnInitDialog may have destroyed the window, which leaves the QPointer null.
  if (!widget) return false;
  // Modality takes effect only when set before the window is shown: set later, the box
  // would not block the window under it.
  if (modal) widget->setWindowModality(Qt::ApplicationModal);
  widget->show();
  // The focus is given after show, once the window can hold it.
  if (defaultButton) defaultButton->setFocus();
  return true;
}

int CStaticDialog::DoModal() {
  // A window that already exists, modeless or not, cannot be run modally; the call fails with -1.
  if (widget) return -1;
  if (!CreateWindow(true)) return -1;
  if (!ended) {
    // exec returns once EndDialog has run.
    static_cast<CStaticDialogWidget*>(widget.data())->exec();
  }
  DestroyWindow();
  return result;
}

void CStaticDialog::EndDialog(int value) {
  result = value;
  ended = true;
  if (widget) static_cast<CStaticDialogWidget*>(widget.data())->Finish(value);
}

// The list is copied because a control's DestroyWindow may call Detach, which would change the
// vector while it is being walked.
void CStaticDialog::DestroyWindow() {
  // The controls hear of their end while their windows still exist.
  const std::vector<CStatic*> controls = attached;
  for (CStatic* control : controls) control->DestroyWindow();
  attached.clear();
  // Deleting the dialog deletes its child controls; deleting a null pointer is harmless when no
  // window exists.
  delete widget.data();
  widget = nullptr;
}

QWidget* CStaticDialog::GetDlgItem(unsigned id) const {
  if (!widget || id == 0) return nullptr;
  // Only direct children are searched, and the first one with a matching identifier wins.
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->property("controlId").toUInt() == id) return child;
  }
  return nullptr;
}

bool CStaticDialog::OnInitDialog() {
  DoDataExchange();
  return true;
}

void CStaticDialog::DDX_Control(unsigned id, CStatic& control) {
  // A control that already has a window is left as it is, so running DoDataExchange again does not
  // subclass it twice.
  if (!control.Exists()) control.SubclassDlgItem(id, *this);
}

QImage CStaticDialog::ItemPicture(const DialogItem&) const { return {}; }

void CStaticDialog::Attach(CStatic& control) {
  // Attaching the same control twice keeps one entry.
  if (std::find(attached.begin(), attached.end(), &control) == attached.end()) attached.push_back(&control);
}

void CStaticDialog::Detach(CStatic& control) {
  attached.erase(std::remove(attached.begin(), attached.end(), &control), attached.end());
}

}  // namespace controls
