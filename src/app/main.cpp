// Meshmorph: starts Qt and runs the application object.

#include <cstdio>
#include <cstring>

#include "platform/qt/Application.h"
#include "app/ApplyCommand.h"
#include "app/MeshmorphApp.h"
#include "viewer/Resources.h"

namespace {

app::CMeshmorphApp theApp;

// Answered before any window system is needed, as on any command line.
constexpr const char* kUsage =
    "Usage: meshmorph [IMAGE]\n"
    "       meshmorph --apply DEFORMATION.mmwarp -o FOLDER [OPTION...] IMAGE...\n"
    "Deform photos with the mouse. IMAGE, when given, is opened at start.\n"
    "\n"
    "  -h, --help     show this text and end\n"
    "      --version  show the version and end\n"
    "\n"
    "With --apply, a deformation saved with File/Save Deformation is applied to every IMAGE\n"
    "without opening a window: each is read, deformed by the lattice scaled to its size,\n"
    "finalized and written into FOLDER under its own name, exactly as loading it, loading the\n"
    "deformation, finalizing and saving would. The images are shared among the processors.\n"
    "\n"
    "  -o, --output FOLDER             where the results go (made when missing)\n"
    "      --format png|jpg|bmp|webp   the results' format (default: the input's own if it is one\n"
    "                                  of these, else png; JPEG at quality 80)\n"
    "      --filter sharpening|smooth  finalize filter (default: the deformation file's)\n"
    "      --mode quad|triangle        cell mode (default: the deformation file's)\n"
    "      --frames N                  write N frames per image, NAME_0001.png ... NAME_N.png, the\n"
    "                                  nodes moving in even steps from rest to the deformation\n"
    "      --overwrite                 replace results that exist (inputs are never replaced)\n"
    "\n"
    "Example: meshmorph --apply face.mmwarp -o warped photos/*.jpg\n"
    "A line for each image tells how it went, and a summary ends the run. The exit status is 0\n"
    "when every image was written, 1 when any failed, 2 when the command line or the deformation\n"
    "file cannot be used.\n"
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
  // Applying a deformation needs no display, so it runs before any window system starts.
  if (app::WantsApply(argc, argv)) return app::RunApplyCommand(argc, argv);
  return platform::RunApplication(argc, argv, viewer::kApplicationName);
}
