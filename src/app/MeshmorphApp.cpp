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
  if (!commandLine.empty()) {
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(commandLine.front(), failed);
    window.openAtStart = failed ? commandLine.front() : whole.string();
  }
  window.DoModal();
  mainWindow = nullptr;
  return false;
}

}  // namespace app
