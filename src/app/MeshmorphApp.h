#pragma once
// The application object: runs the editor window modally; the program ends when it closes.

#include "platform/qt/Application.h"

namespace app {

class CMeshmorphApp : public platform::CWinApp {
 public:
  bool InitInstance() override;
};

}  // namespace app
