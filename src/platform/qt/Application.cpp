#include "platform/qt/Application.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/QtServices.h"

namespace platform {

namespace {

CWinApp* application = nullptr;
bool starting = false;
const char* programName = "Meshmorph";

// While Qt starts, its complaints about a missing display become one line of ours.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr, "%s cannot open its window: the display %s could not be reached.\n", programName,
                 display.isEmpty() ? "(Wayland)" : ("\"" + display + "\"").constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (!starting) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool DisplayExpected() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty()) return true;  // the user chose a platform (offscreen, vnc, ...)
  return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace

CWinApp::CWinApp() { application = this; }

CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

CWinApp* CurrentApplication() { return application; }

int RunApplication(int argc, char** argv, const char* name) {
  programName = name;
  if (!DisplayExpected()) {
    std::fprintf(stderr, "%s needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty).\n",
                 name);
    return 1;
  }
  // The toolkit draws at the screen's scale; the picture's window takes its client pixels from
  // the device (CDialog::UseDevicePixels), so that zoom 1 stays pixel-exact.
  starting = true;
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
  QApplication qtApplication(argc, argv);
  starting = false;
  qInstallMessageHandler(previous);
  // No display name: Qt would add it to every window's caption, after the caption's own
  // program name.
  QApplication::setApplicationName(name);

  CQtPlatform platform;
  if (!application) return 0;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) application->commandLine.push_back(arguments[i].toStdString());
  application->InitInstance();
  return 0;
}

std::string ReadProgramSetting(const char* name, const std::string& key, const std::string& fallback) {
  // The same file the window's settings go to (QtServices), found by the program's name.
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, name, name);
  const QVariant value = settings.value(QString::fromStdString(key));
  return value.isValid() ? value.toString().toStdString() : fallback;
}

}  // namespace platform
