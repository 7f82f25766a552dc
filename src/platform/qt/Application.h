#pragma once
// The application object and the program's start on Qt.

#include <string>
#include <vector>

namespace platform {

class CDialog;

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Starts the program; false ends it without a message loop of its own.
  virtual bool InitInstance() = 0;
  // Dialog controls look three-dimensional on Qt anyway.
  void Enable3dControls() {}

  CDialog* mainWindow = nullptr;
  // The program's arguments after Qt has taken its own options, without the program's name.
  std::vector<std::string> commandLine;
};

// The one application object, or nullptr before it is constructed.
CWinApp* CurrentApplication();

// Starts Qt for the program: the application name, one client pixel per device pixel, the Qt
// services; then runs the application object's InitInstance. Without a display it prints one
// line saying so and returns 1 instead of letting Qt abort.
int RunApplication(int argc, char** argv, const char* name);

// A setting the program of that name keeps, read without starting Qt's application (for the
// command line's work without a window); fallback when it keeps none.
std::string ReadProgramSetting(const char* name, const std::string& key, const std::string& fallback);

}  // namespace platform
