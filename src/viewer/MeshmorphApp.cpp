#include "viewer/MeshmorphApp.h"

#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace viewer {

bool CMeshmorphApp::InitInstance() {
  Enable3dControls();
  CViewerDlg window(nullptr, IDD_MAIN_WINDOW, IDR_TOOLBAR, IDI_MAIN_ICON);
  mainWindow = &window;
  window.DoModal();
  mainWindow = nullptr;
  return false;
}

}  // namespace viewer
