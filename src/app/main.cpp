// Meshmorph: starts Qt and runs the application object.

#include <cstdio>
#include <cstring>

#include "platform/qt/Application.h"
#include "app/ApplyCommand.h"
#include "app/CommandLine.h"
#include "app/ExportMapCommand.h"
#include "app/MeshmorphApp.h"
#include "viewer/Resources.h"

namespace {

app::CMeshmorphApp theApp;

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed, as on any command line.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(app::UsageText(), stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Meshmorph 1.0");
    return 0;
  }
  // Applying a deformation needs no display, so it runs before any window system starts.
  if (app::WantsApply(argc, argv)) return app::RunApplyCommand(argc, argv);
  if (app::WantsExportMap(argc, argv)) return app::RunExportMapCommand(argc, argv);
  // A mistyped option is said here, not opened as a file named like it.
  const std::string mistake = app::CheckWindowArguments(argc, argv);
  if (!mistake.empty()) return app::RefuseCommandLine(mistake);
  return platform::RunApplication(argc, argv, viewer::kApplicationName);
}
