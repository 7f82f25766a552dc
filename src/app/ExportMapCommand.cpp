/*
 * Runs meshmorph --export-map. Parse fills an ExportLine, and the deformation is loaded and laid
 * out as a lattice at the requested size. The finalize plan for that lattice gives the cells, from
 * which warp::BuildSourceMap computes the source map. That map is written through
 * image::ReplaceFile as an StMap. A command line or deformation file that cannot be used gives
 * status 2 through RefuseCommandLine; later failures give 1 through Fail; success prints one line
 * and gives 0.
 */
#include "app/ExportMapCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "deform/ApplyBatch.h"
#include "deform/Deformation.h"
#include "deform/Passes.h"
#include "image/FileReplacing.h"
#include "image/StMapWriter.h"
#include "protocol/DecodeStream.h"
#include "warp/SourceMap.h"

namespace app {

namespace {

using deform::QuotedName;

// An empty cellMode means the deformation file's own mode is used.
struct ExportLine {
  std::string deformation;
  std::string output;
  int width = 0, height = 0;
  std::optional<deform::CellMode> cellMode;
  bool overwrite = false;
};

// "WIDTHxHEIGHT", each side a whole number from 1 to the largest side of a picture the program
// opens, and no more pixels than such a picture has.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t by = text.find_first_of("xX");
  // The first x or X splits the text. Text before and after it is required, so "x3000" and "4000x"
  // are refused.
  if (by == std::string::npos || by == 0 || by + 1 >= text.size()) return false;
  const std::string first = text.substr(0, by), second = text.substr(by + 1);
  // Digits only means no sign or space gets through. At most 9 digits per side keeps atoll from
  // overflowing and keeps w*h below 10^18, well inside uint64_t.
  if (first.find_first_not_of("0123456789") != std::string::npos ||
      second.find_first_not_of("0123456789") != std::string::npos || first.size() > 9 || second.size() > 9) {
    return false;
  }
  const long long w = std::atoll(first.c_str()), h = std::atoll(second.c_str());
  // "4000x3000" gives 4000 and 3000 when both sides are within kMaxSide and the area within
  // kMaxPixels. "0x5" passes the digit test but fails here.
  if (w < 1 || h < 1 || w > decoder::kMaxSide || h > decoder::kMaxSide ||
      uint64_t(w) * uint64_t(h) > decoder::kMaxPixels) {
    return false;
  }
  width = int(w);
  height = int(h);
  return true;
}

// Unlike --apply, there are no image names here: any argument other than the five options, "--"
// included, is refused.
std::string Parse(int argc, char** argv, ExportLine& line) {
  bool sizeGiven = false;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    auto value = [&](std::string& into) {
      if (k + 1 >= argc) return false;
      into = argv[++k];
      return true;
    };
    std::string text;
    if (argument == "--export-map") {
      if (!value(line.deformation) || line.deformation.empty()) return "--export-map needs a deformation file.";
    } else if (argument == "-o" || argument == "--output") {
      if (!value(line.output) || line.output.empty()) return argument + " needs the name of the map file.";
    } else if (argument == "--size") {
      if (!value(text) || !ParseSize(text, line.width, line.height)) {
        return "--size needs the picture's size as WIDTHxHEIGHT, for example 4000x3000, each side from 1 to " +
               std::to_string(decoder::kMaxSide) + ".";
      }
      sizeGiven = true;
    } else if (argument == "--mode") {
      // A missing value and an unknown mode name both leave cellMode empty, and both are refused
      // by the same sentence.
      line.cellMode = value(text) ? deform::CellModeNamed(text) : std::nullopt;
      if (!line.cellMode) return "--mode must be quad, triangle or smooth.";
    } else if (argument == "--overwrite") {
      line.overwrite = true;
    } else {
      return "unknown argument " + argument + " for --export-map.";
    }
  }
  // The required options are checked after the loop, so they can come in any order.
  if (line.deformation.empty()) return "--export-map needs a deformation file.";
  if (!sizeGiven) return "--export-map needs the picture's size: --size WIDTHxHEIGHT.";
  if (line.output.empty()) return "--export-map needs the name of the map file: -o MAP.exr.";
  return {};
}

// Fail is for problems after the command line was accepted: no usage lines, no hint, and status 1
// instead of 2.
int Fail(const std::string& problem) {
  std::fprintf(stderr, "meshmorph: %s\n", problem.c_str());
  return 1;
}

}  // namespace

bool WantsExportMap(int argc, char** argv) { return HasOption(argc, argv, "--export-map"); }

int RunExportMapCommand(int argc, char** argv) {
  ExportLine line;
  const std::string mistake = Parse(argc, argv, line);
  if (!mistake.empty()) return RefuseCommandLine(mistake);
  deform::CDeformation deformation;
  std::string problem;
  if (!deform::LoadDeformationFile(line.deformation, deformation, problem)) {
    return RefuseCommandLine(QuotedName(line.deformation) + ": " + problem, false);
  }
  std::error_code failed;
  // symlink_status looks at the name itself, so a symbolic link there counts as existing even when
  // its target does not.
  if (!line.overwrite && std::filesystem::exists(std::filesystem::symlink_status(line.output, failed))) {
    return Fail(QuotedName(line.output) + " exists already; --overwrite replaces it.");
  }
  // The cells the finalize of a picture of this size maps, in its order.
  deform::CLattice nodes;
  deform::LatticeRect rect;
  // A false from LayDeformation is reported to the user as a lack of memory at this size.
  if (!deform::LayDeformation(deformation, line.width, line.height, 1.0, nodes, rect)) {
    return Fail("there is not enough memory for the deformation at " + std::to_string(line.width) + "x" +
                std::to_string(line.height) + ".");
  }
  // --mode, when given, replaces the deformation file's cell mode for the plan.
  const std::vector<warp::CCellMapping> cells =
      deform::PlanFinalize(nodes, line.cellMode.value_or(deformation.cellMode), line.width, line.height).cells;
  warp::CSourceMap map;
  if (!warp::BuildSourceMap(cells, line.width, line.height, map)) {
    return Fail("there is not enough memory for a map of " + std::to_string(line.width) + "x" +
                std::to_string(line.height) + ".");
  }
  // picture points into map's x and y buffers, so map must stay alive until the write is done.
  const image::StMapPicture picture{map.width, map.height, map.x.data(), map.y.data()};
  std::string encoderProblem;
  int error = 0;
  const bool written = image::ReplaceFile(
      line.output, [&](std::FILE* file) { return image::WriteStMap(file, picture, encoderProblem); }, {},
      image::ReplaceOptions{}, error);
  if (!written) {
    // A nonzero error is an errno value from the file handling and is described by strerror.
    // Otherwise the encoder's own problem text is used.
    const std::string why = error != 0 ? std::string(std::strerror(error)) : encoderProblem;
    return Fail(QuotedName(line.output) + " could not be written: " + why + ".");
  }
  std::printf("%s: the source map of %s at %dx%d written.\n", QuotedName(line.output).c_str(),
              QuotedName(line.deformation).c_str(), line.width, line.height);
  return 0;
}

}  // namespace app
