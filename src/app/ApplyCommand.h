#pragma once
// meshmorph --apply: applies a deformation file to image files from the command line, without
// a display.

namespace app {

// Whether the command line asks for --apply.
bool WantsApply(int argc, char** argv);

// Runs the command: progress and summary on standard output, mistakes in the command line on
// standard error. Returns the process's exit status: 0 when every file was written, 1 when
// any failed, 2 for a command line or deformation file that cannot be used.
int RunApplyCommand(int argc, char** argv);

}  // namespace app
