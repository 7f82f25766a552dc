// Meshmorph: starts Qt and runs the application object.

#include <cstdio>
#include <cstring>

#include "platform/qt/Application.h"
#include "app/MeshmorphApp.h"
#include "viewer/Resources.h"

namespace {

app::CMeshmorphApp theApp;

// Answered before any window system is needed, as on any command line.
constexpr const char* kUsage =
    "Usage: meshmorph [IMAGE]\n"
    "Deform photos with the mouse. IMAGE, when given, is opened at start.\n"
    "\n"
    "  -h, --help     show this text and end\n"
    "      --version  show the version and end\n"
    "\n"
    "The user guide (share/doc/meshmorph/index.html) lists every command, key and setting.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Meshmorph 1.0");
    return 0;
  }
  return platform::RunApplication(argc, argv, viewer::kApplicationName);
}
