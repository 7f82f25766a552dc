#pragma once
// The About box: what Meshmorph is for, how to use it, a picture, the application icon, a note
// on the image library, the authors and two links, one to the user guide installed with the
// program and one that starts an e-mail to the developers. Run modally from Help/About.

#include <string>

#include "controls/LinkLabel.h"
#include "controls/StaticDialog.h"

namespace controls {

enum : unsigned {
  IDI_APPLICATION_ICON = 128,
  IDD_ABOUTBOX = 142,
  IDB_ABOUT_PICTURE = 143,
  IDC_ABOUT_HOMEPAGE = 1027,
  IDC_ABOUT_MAIL = 1028,
};

inline constexpr const char* kHomePageTip = "go to homepage";
inline constexpr const char* kMailTip = "mail to author";
inline constexpr const char* kAuthorName = "the Meshmorph developers";
inline constexpr const char* kHomePageCaption = "user guide";

// The address the mail link writes to, set when the program is built.
std::string ContactMail();
// The user guide as a file:// address: the one installed beside the program
// (<bin>/../share/doc/meshmorph/index.html), else the one in the source tree when the program
// runs from its build tree, else the installed place anyway.
std::string GuideAddress();
std::string GuideAddressFrom(const std::string& programDirectory, const std::string& sourceGuide);

StaticDialogTemplate AboutTemplate();

class CAboutDlg : public CStaticDialog {
 public:
  explicit CAboutDlg(platform::CDialog* parent = nullptr);

  void DoDataExchange() override;
  bool OnInitDialog() override;
  QImage ItemPicture(const DialogItem& item) const override;

  CLinkLabel aboutHomePage;
  CLinkLabel aboutMail;
};

}  // namespace controls
