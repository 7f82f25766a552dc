/*
 * Holds what every command of meshmorph shares about its arguments. HasOption decides whether a
 * command is asked for, and stops at "--". RefuseCommandLine prints a problem with the short usage
 * on standard error and gives exit status 2. For a run that opens the window, CheckWindowArguments
 * lets the toolkit's own options through and refuses any other dash argument. The usage texts
 * themselves are constants.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace app {

namespace {

// kUsageLines repeats the first three lines of kUsage, to follow a refusal. A change to one must
// be made in both.
constexpr const char* kUsageLines =
    "Usage: meshmorph [IMAGE]\n"
    "       meshmorph --apply DEFORMATION.mmwarp -o FOLDER [OPTION...] IMAGE...\n"
    "       meshmorph --export-map DEFORMATION.mmwarp --size WIDTHxHEIGHT -o MAP.exr\n";

constexpr const char* kUsage =
    "Usage: meshmorph [IMAGE]\n"
    "       meshmorph --apply DEFORMATION.mmwarp -o FOLDER [OPTION...] IMAGE...\n"
    "       meshmorph --export-map DEFORMATION.mmwarp --size WIDTHxHEIGHT -o MAP.exr\n"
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
    "      --format png|jpg|bmp|tiff|webp|gif\n"
    "                                  the results' format (default: the input's own if it is png,\n"
    "                                  jpg, bmp, tiff or webp, else png); gif only with --frames\n"
    "      --quality N                 JPEG and WebP quality, 1 to 100, WebP lossless at 100\n"
    "                                  (default: the one File/JPEG Quality keeps, else 80)\n"
    "      --filter sharpening|smooth  finalize filter (default: the deformation file's)\n"
    "      --mode quad|triangle|smooth cell mode (default: the deformation file's)\n"
    "      --frames N                  write N frames per image, NAME_0001.png ... NAME_N.png, the\n"
    "                                  nodes moving in even steps from rest to the deformation;\n"
    "                                  with --format webp or gif one animated NAME.webp or NAME.gif\n"
    "      --fps F                     the animation's frames per second, 1 to 50 (default 12)\n"
    "      --bounce                    the animation goes there and back: frames 1..N..2, 2N-2 in\n"
    "                                  all, so that it loops without a jump\n"
    "      --overwrite                 replace results that exist (inputs are never replaced)\n"
    "\n"
    "Example: meshmorph --apply face.mmwarp -o warped photos/*.jpg\n"
    "A line for each image tells how it went, in the order of the images, a line for each frame\n"
    "written, and a summary ends the run; on a terminal a bar shows each image's progress. Names\n"
    "holding control characters are quoted as ls quotes them. The exit status is 0 when every\n"
    "image was written, 1 when any failed, 2 when the command line or the deformation file\n"
    "cannot be used.\n"
    "\n"
    "With --export-map, the deformation is written as a source map for a picture of the size:\n"
    "an OpenEXR image whose red and green hold, for each pixel, the point of the original the\n"
    "finalize samples there, as fractions of the width and height, x to the right and y up\n"
    "(the STMap of compositors). --mode and --overwrite work as for --apply.\n"
    "\n"
    "The user guide (share/doc/meshmorph/index.html) lists every command, key and setting.\n";

// The toolkit's options that take a value, and those that stand alone; it reads them with one
// dash or two.
const char* const kToolkitValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                            "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                            "stylesheet", "session", "display", "geometry", "qmljsdebugger"};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The caller has already checked that argument begins with a dash and has a second character, so
// argument[1] can be read. Both "-style" and "--style" match "style", but "---style" does not.
bool Named(const char* argument, const char* name) {
  const char* bare = argument + (argument[1] == '-' ? 2 : 1);
  return std::strcmp(bare, name) == 0;
}

}  // namespace

const char* UsageText() { return kUsage; }

// Only an exact match counts, so "--apply=x" does not ask for --apply.
bool HasOption(int argc, char** argv, const char* option) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], option) == 0) return true;
    if (std::strcmp(argv[k], "--") == 0) return false;
  }
  return false;
}

// The usage lines come between the problem and the hint, and only when withUsage is set. The hint
// always follows.
int RefuseCommandLine(const std::string& problem, bool withUsage) {
  std::fprintf(stderr, "meshmorph: %s\n%sTry 'meshmorph --help' for the options.\n", problem.c_str(),
               withUsage ? kUsageLines : "");
  return 2;
}

// The check stops at "--". Arguments without a dash, and a lone "-", are skipped as image names.
std::string CheckWindowArguments(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const char* argument = argv[k];
    if (std::strcmp(argument, "--") == 0) return {};
    if (argument[0] != '-' || argument[1] == '\0') continue;
    bool known = false;
    for (const char* name : kToolkitValueOptions) {
      if (Named(argument, name)) {
        // The names are distinct, so at most one matches, and k moves over exactly one value:
        // "-style Fusion photo.jpg" checks "-style", skips Fusion and goes on to photo.jpg. A
        // value option given last moves k past argc, which ends the loop.
        known = true;
        ++k;  // its value
      }
    }
    for (const char* name : kToolkitFlags) known = known || Named(argument, name);
    // Any other dash argument is refused with its own text.
    if (!known) return std::string("unknown option ") + argument + ".";
  }
  return {};
}

}  // namespace app
