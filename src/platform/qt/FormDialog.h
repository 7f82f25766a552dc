#pragma once
// A small modal dialog of edits, labels and push buttons laid out from a template in dialog
// units. The derived class keeps its values and logic free of the toolkit: it reads and writes
// the controls by identifier and answers creation, initialisation, kill-focus, OK and Cancel.

#include <map>
#include <memory>
#include <string>
#include <vector>

class QDialog;

namespace platform {

struct FormControl {
  // A choice is a drop-down list whose items are the text's parts between '|'; a check box
  // reads as "1" when checked and "0" when not.
  enum class Kind { edit, label, button, defaultButton, choice, check };
  unsigned id = 0;  // 0 for a static label
  Kind kind = Kind::label;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string text;
  bool hidden = false;
  bool disabled = false;
};

struct FormTemplate {
  unsigned id = 0;
  std::string caption;
  int widthUnits = 0;
  int heightUnits = 0;
  std::vector<FormControl> controls;  // template order, which is also the tab order
  // Tool tips by field: each shows over the field and over the label that names it.
  std::map<unsigned, std::string> tips;
};

class CFormWidget;

class CFormDialog {
 public:
  explicit CFormDialog(FormTemplate formTemplate);
  virtual ~CFormDialog();
  CFormDialog(const CFormDialog&) = delete;
  CFormDialog& operator=(const CFormDialog&) = delete;

  // Creates the window (OnCreate, then OnInitDialog) and runs it until EndDialog; returns the
  // result, or -1 when the window could not be made.
  int DoModal();
  void EndDialog(int result);
  bool Exists() const;

  // For a choice, the text of the item chosen; setting one of its items' texts chooses it.
  std::string GetItemText(unsigned id) const;
  void SetItemText(unsigned id, const std::string& text);
  // Puts the focus into the control and selects its text.
  void GotoItem(unsigned id);
  // The control that has the focus, 0 when none of ours.
  unsigned FocusedItem() const;
  const FormTemplate& Template() const { return formTemplate; }
  QDialog* Widget() const;

  // What the window does; the defaults create nothing of their own and end with IDOK/IDCANCEL.
  virtual int OnCreate() { return 0; }
  virtual bool OnInitDialog() { return true; }
  virtual void OnKillFocus(unsigned) {}
  virtual void OnOK();
  virtual void OnCancel();

 private:
  friend class CFormWidget;
  FormTemplate formTemplate;
  CFormWidget* widget = nullptr;
};

}  // namespace platform
