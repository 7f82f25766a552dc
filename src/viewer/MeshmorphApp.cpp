/*
 * Runs the warp editor dialog modally as the main window, clearing the pointer once it closes.
 */
#include "viewer/MeshmorphApp.h"

#include "editor/WarpEditorDlg.h"

namespace viewer {

bool CMeshmorphApp::InitInstance() {
  Enable3dControls();
  editor::CWarpEditorDlg window(nullptr);
  mainWindow = &window;
  window.DoModal();
  mainWindow = nullptr;
  return false;
}

}  // namespace viewer
