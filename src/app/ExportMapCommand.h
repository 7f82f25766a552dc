#pragma once
// meshmorph --export-map: writes the deformation of a deformation file as a source map (an
// OpenEXR "STMap", StMapWriter.h) for a picture of a given size, without a display, so that a
// compositor or OpenCV's remap can apply it exactly as the finalize would sample.

namespace app {

// Whether the command line asks for --export-map.
bool WantsExportMap(int argc, char** argv);

// Runs the command: a line on standard output when the map is written, what went wrong on
// standard error. Returns the process's exit status: 0 when the map was written, 1 when it
// could not be, 2 for a command line or deformation file that cannot be used.
int RunExportMapCommand(int argc, char** argv);

}  // namespace app
