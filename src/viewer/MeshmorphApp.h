#pragma once
// The application object: runs the main window modally; the program ends when it closes.

#include "platform/qt/Application.h"

namespace viewer {

class CMeshmorphApp : public platform::CWinApp {
 public:
  bool InitInstance() override;
};

}  // namespace viewer
