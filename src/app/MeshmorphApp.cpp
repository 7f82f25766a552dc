#include "app/MeshmorphApp.h"

#include <filesystem>
#include <system_error>

#include "editor/WarpEditorDlg.h"

namespace app {

bool CMeshmorphApp::InitInstance() {
  Enable3dControls();
  editor::CWarpEditorDlg window(nullptr);
  mainWindow = &window;
  // "meshmorph photo.jpg" opens the photo; the path is made whole now, before any dialog
  // changes the current directory.
  // "meshmorph -- -name.jpg" opens a file whose name begins with a dash.
  const size_t first = !commandLine.empty() && commandLine.front() == "--" ? 1 : 0;
  if (commandLine.size() > first) {
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(commandLine[first], failed);
    window.openAtStart = failed ? commandLine[first] : whole.string();
  }
  window.DoModal();
  mainWindow = nullptr;
  return false;
}

}  // namespace app
