#pragma once
// A small modal dialog of static texts, a picture, an icon and push buttons, laid out from a
// template in dialog units converted to pixels as every other dialog converts them. Controls
// are found by identifier and can be attached to control objects (DDX_Control).

#include <QFont>
#include <QImage>
#include <QPointer>
#include <string>
#include <vector>

#include <QDialog>

#include "controls/StaticControl.h"

class QWidget;

namespace platform {
class CDialog;
}

namespace controls {

struct DialogItem {
  enum class Kind { text, centredText, picture, icon, defaultButton };
  unsigned id = 0;  // 0: a control nobody refers to
  Kind kind = Kind::text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string text;
  bool staticEdge = false;
};

struct StaticDialogTemplate {
  unsigned id = 0;
  std::string caption;
  int widthUnits = 0;
  int heightUnits = 0;
  std::vector<DialogItem> items;  // template order
};

class CStaticDialog : public CControlHost {
 public:
  // A dialog owned by parent's window, or by the application's main window without one.
  CStaticDialog(StaticDialogTemplate dialogTemplate, platform::CDialog* parent);
  virtual ~CStaticDialog();
  CStaticDialog(const CStaticDialog&) = delete;
  CStaticDialog& operator=(const CStaticDialog&) = delete;

  // Creates the window (OnInitDialog runs) and runs it until EndDialog; returns the result,
  // or -1 when it could not be made. The window is destroyed before this returns.
  int DoModal();
  // Creates the window and shows it without waiting.
  bool Create();
  void EndDialog(int result);
  void DestroyWindow();
  bool Exists() const { return widget != nullptr; }
  QDialog* Widget() const { return widget; }
  const StaticDialogTemplate& Template() const { return dialogTemplate; }

  QWidget* GetDlgItem(unsigned id) const override;
  // The font of the dialog's texts (WM_GETFONT): the largest size up to the usual one at
  // which every text fits its rectangle.
  QFont GetFont() const override { return font; }

  // Runs DoDataExchange; true lets the default button take the focus.
  virtual bool OnInitDialog();
  virtual void DoDataExchange() {}
  // Attaches the control with the identifier to the object.
  void DDX_Control(unsigned id, CStatic& control);
  // The picture of a picture or icon item.
  virtual QImage ItemPicture(const DialogItem& item) const;

  // Used by control objects as they attach and let go; the dialog keeps them to tell them of
  // its end (see CControlHost).
  void Attach(CStatic& control) override;
  void Detach(CStatic& control) override;

 private:
  bool CreateWindow(bool modal);
  QFont FittingFont() const;
  StaticDialogTemplate dialogTemplate;
  platform::CDialog* parent;
  QPointer<QDialog> widget;
  QFont font;
  std::vector<CStatic*> attached;
  bool ended = false;
  int result = 0;
};

}  // namespace controls
