/*
 * Builds the About box from a fixed template of items placed in dialog units, gives the base
 * dialog its two images when asked, and gives the two link labels their targets and tips. The
 * guide link is worked out when the dialog opens: GuideAddressFrom tries the guide beside the
 * running program, then the one in the source tree, and otherwise points at the installed place
 * anyway. The base's OnInitDialog runs first, because a label with no window drops its tip text.
 */
#include "controls/AboutDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "controls/Pictures.h"

namespace controls {

namespace {

std::string FileAddress(const QString& path) { return QUrl::fromLocalFile(QDir::cleanPath(path)).toString().toStdString(); }

}  // namespace

std::string ContactMail() { return MESHMORPH_CONTACT_MAIL; }

std::string GuideAddressFrom(const std::string& programDirectory, const std::string& sourceGuide) {
  const QString installed =
      QString::fromStdString(programDirectory) + "/" + QStringLiteral(MESHMORPH_GUIDE_FROM_BIN) + "/index.html";
  // With an empty program directory the candidate would start at "/", so it is not tried.
  if (!programDirectory.empty() && QFileInfo(installed).isFile()) return FileAddress(QFileInfo(installed).absoluteFilePath());
  const QString source = QString::fromStdString(sourceGuide);
  if (!source.isEmpty() && QFileInfo(source).isFile()) return FileAddress(QFileInfo(source).absoluteFilePath());
  // Neither file was found, so the link names the installed place even though no file may be
  // there.
  return FileAddress(QFileInfo(installed).absoluteFilePath());
}

std::string GuideAddress() {
  // Without an application object there is no program directory, so only the source guide is
  // tried.
  const QString programDirectory = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return GuideAddressFrom(programDirectory.toStdString(), MESHMORPH_SOURCE_GUIDE);
}

StaticDialogTemplate AboutTemplate() {
  using Kind = DialogItem::Kind;
  StaticDialogTemplate t;
  t.id = IDD_ABOUTBOX;
  t.caption = "About Meshmorph";
  t.widthUnits = 265;
  // The note on the image library takes the whole width under the hints, and the authors and
  // the two links a line each under it, so that a long address overlaps nothing.
  t.heightUnits = 184;
  // Only the two link items have identifiers that DoDataExchange binds. Stacked downwards, the
  // note ends at 106 + 24 = 130, then come the authors at 132, the mail at 142, the guide at 152
  // and OK at 164 + 14 = 178, all inside the height of 184.
  t.items = {
      {1, Kind::defaultButton, 107, 164, 50, 14, "OK", false},
      {0, Kind::picture, 225, 5, 35, 43, "", true},
      {IDC_ABOUT_HOMEPAGE, Kind::centredText, 104, 152, 56, 8, kHomePageCaption, false},
      {IDC_ABOUT_MAIL, Kind::centredText, 112, 142, 41, 8, ContactMail(), false},
      {0, Kind::text, 6, 5, 214, 19,
       "Meshmorph v1.0: a freeware, easy-to-use graphic tool to deform images with mouse dragging, written in C++ "
       "with Qt.",
       false},
      {0, Kind::text, 6, 28, 214, 25,
       "Just load an image and drag the mouse above the gray lattice while right button is pressed.\r\nMove the "
       "lattice with arrow keys, resize it with ctrl+arrows.",
       false},
      {0, Kind::text, 6, 61, 254, 43,
       "Press 'cnf' to configure some parameters of the deforming, experiment with these values to get the best "
       "result.\r\nPress Enter to fullscreen on-off.\r\n\r\nHave fun with Meshmorph and feel free to write me any "
       "notices!",
       false},
      {0, Kind::icon, 6, 160, 20, 20, "", true},
      {0, Kind::text, 6, 106, 254, 24,
       "Notice: Meshmorph uses the great Devil library for (and only) import and export several image formats.",
       false},
      {0, Kind::centredText, 108, 132, 49, 8, kAuthorName, false},
  };
  return t;
}

CAboutDlg::CAboutDlg(platform::CDialog* parent) : CStaticDialog(AboutTemplate(), parent) {}

void CAboutDlg::DoDataExchange() {
  DDX_Control(IDC_ABOUT_HOMEPAGE, aboutHomePage);
  DDX_Control(IDC_ABOUT_MAIL, aboutMail);
}

bool CAboutDlg::OnInitDialog() {
  CStaticDialog::OnInitDialog();
  // Each tip says where its link leads: the guide's file, the mail's address.
  const std::string guide = GuideAddress();
  const QString guideFile = QUrl(QString::fromStdString(guide)).toLocalFile();
  aboutHomePage.SetLink(guide.c_str());
  aboutHomePage.SetTipText((std::string(kHomePageTip) + "\n" + (guideFile.isEmpty() ? guide : guideFile.toStdString())).c_str());
  aboutMail.SetLink(("mailto:" + ContactMail()).c_str());
  aboutMail.SetTipText((std::string(kMailTip) + "\n" + ContactMail()).c_str());
  return true;
}

QImage CAboutDlg::ItemPicture(const DialogItem& item) const {
  if (item.kind == DialogItem::Kind::icon) return ApplicationIcon(32);
  if (item.kind == DialogItem::Kind::picture) return AboutPicture();
  return {};
}

}  // namespace controls
