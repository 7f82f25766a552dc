/*
 * Runs meshmorph --apply. Parse turns the arguments into a CommandLine or into the sentence that
 * refuses them. RunApplyCommand then loads the deformation, makes the output folder and hands the
 * inputs to deform::ApplyDeformationToFiles. Each progress report and finished result from that
 * run goes to a CBatchReport, which prints them, and a summary line follows. A command line or
 * deformation file that cannot be used ends the run through RefuseCommandLine; otherwise the
 * status is 0 when no input failed and 1 when any did.
 */
#include "app/ApplyCommand.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/BatchReport.h"
#include "app/CommandLine.h"
#include "deform/ApplyBatch.h"
#include "editor/WarpSettingsDlg.h"
#include "image/AnimationWriter.h"
#include "platform/qt/Application.h"
#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace app {

namespace {

using deform::QuotedName;

// qualityGiven and rateGiven record whether --quality and --fps appeared at all. The option values
// alone cannot show that: quality falls back to the remembered setting, and --fps is refused when
// there is no animation.
struct CommandLine {
  std::string deformation;
  deform::CApplyOptions options;
  bool qualityGiven = false;
  bool rateGiven = false;
  std::vector<std::string> inputs;
};

// A whole number from low to high, or nothing.
std::optional<int> WholeNumber(const std::string& text, long low, long high) {
  // An empty text is refused before strtol runs, so end is only read after strtol has set it.
  char* end = nullptr;
  const long number = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // A trailing character fails through *end, so "12x" is refused while "007" gives 7. The range is
  // checked on the long before the cast to int, so a huge number cannot wrap into range.
  if (text.empty() || *end != '\0' || number < low || number > high) return std::nullopt;
  return int(number);
}

// The quality File/JPEG Quality keeps for the window, when it keeps a valid one.
int RememberedQuality() {
  // A missing setting reads as "", which fails WholeNumber. A kept value outside 1 to 100, such as
  // "150", also falls back to the default.
  const std::optional<int> kept = WholeNumber(
      platform::ReadProgramSetting(viewer::kApplicationName, viewer::kJpegQualitySetting, ""), 1, 100);
  return kept.value_or(viewer::kDefaultJpegQuality);
}

// The width of the terminal standard output goes to, or 0 when it goes elsewhere.
int TerminalColumns() {
  // 0 tells CBatchReport to print plain lines without bars, for a pipe or a file.
  if (!::isatty(STDOUT_FILENO)) return 0;
  winsize size{};
  // A terminal whose width cannot be read is taken as 80 columns wide.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return int(size.ws_col);
}

// The command line, or the sentence that says what is wrong with it.
std::string Parse(int argc, char** argv, CommandLine& line) {
  bool outputGiven = false;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    // value consumes the next argument by advancing k, and returns false when none is left.
    auto value = [&](std::string& into) {
      if (k + 1 >= argc) return false;
      into = argv[++k];
      return true;
    };
    std::string text;
    if (argument == "--") {
      // After "--" every remaining argument is an input, even one beginning with a dash.
      for (++k; k < argc; ++k) line.inputs.emplace_back(argv[k]);
    } else if (argument == "--apply") {
      if (!value(line.deformation)) return "--apply needs a deformation file.";
    } else if (argument == "-o" || argument == "--output") {
      if (!value(line.options.outputDirectory)) return argument + " needs a folder.";
      outputGiven = true;
    } else if (argument == "--format") {
      // "tiff" is accepted and stored as "tif". When the value is missing, text stays empty and
      // the check below refuses it.
      if (value(text) && text == "tiff") text = "tif";
      if (text.empty() || !(deform::IsWritableFormat(text) || deform::IsAnimationFormat(text))) {
        return "--format must be png, jpg, bmp, tiff, webp or gif.";
      }
      line.options.format = text;
    } else if (argument == "--filter") {
      if (!value(text) || (text != "sharpening" && text != "smooth")) return "--filter must be sharpening or smooth.";
      // Only "sharpening" or "smooth" reach this line, so any value but "smooth" means sharpening.
      line.options.finalizeFilter = text == "smooth" ? deform::kSmoothFilter : deform::kSharpeningFilter;
    } else if (argument == "--mode") {
      const std::optional<deform::CellMode> mode = value(text) ? deform::CellModeNamed(text) : std::nullopt;
      if (!mode) return "--mode must be quad, triangle or smooth.";
      line.options.cellMode = mode;
    } else if (argument == "--frames") {
      const std::optional<int> frames = value(text) ? WholeNumber(text, 1, 9999) : std::nullopt;
      if (!frames) return "--frames needs a whole number from 1 to 9999.";
      line.options.frames = *frames;
    } else if (argument == "--fps") {
      const std::optional<int> rate = value(text) ? WholeNumber(text, 1, image::kMostFramesPerSecond) : std::nullopt;
      if (!rate) return "--fps needs a whole number from 1 to " + std::to_string(image::kMostFramesPerSecond) + ".";
      line.options.framesPerSecond = *rate;
      line.rateGiven = true;
    } else if (argument == "--bounce") {
      line.options.bounce = true;
    } else if (argument == "--quality") {
      const std::optional<int> quality = value(text) ? WholeNumber(text, 1, 100) : std::nullopt;
      if (!quality) return "--quality needs a whole number from 1 to 100.";
      line.options.jpegQuality = *quality;
      line.qualityGiven = true;
    } else if (argument == "--overwrite") {
      line.options.overwrite = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument + ".";
    } else {
      line.inputs.push_back(argument);
    }
  }
  // The whole line is checked only after the loop, so options can come in any order. The first
  // rule broken is the one reported.
  if (line.deformation.empty()) return "--apply needs a deformation file.";
  if (!outputGiven || line.options.outputDirectory.empty()) return "--apply needs an output folder: -o FOLDER.";
  if (line.inputs.empty()) return "--apply needs at least one image file.";
  // frames is still 0 only when --frames was never given, since --frames accepts 1 at least.
  if (line.options.format == "gif" && line.options.frames == 0) {
    return "--format gif writes an animation: give the number of frames with --frames N.";
  }
  if ((line.rateGiven || line.options.bounce) && !deform::WritesAnimation(line.options)) {
    // When both --fps and --bounce are given without an animation, --fps is the one named.
    return std::string(line.rateGiven ? "--fps" : "--bounce") + " is for animations: give --frames N with --format webp or gif.";
  }
  return {};
}

}  // namespace

// HasOption stops at "--", so a file named --apply after it does not start this command.
bool WantsApply(int argc, char** argv) { return HasOption(argc, argv, "--apply"); }

int RunApplyCommand(int argc, char** argv) {
  CommandLine line;
  const std::string mistake = Parse(argc, argv, line);
  if (!mistake.empty()) return RefuseCommandLine(mistake);
  // The kept quality is read only when the command line is accepted and carries no --quality.
  if (!line.qualityGiven) line.options.jpegQuality = RememberedQuality();
  deform::CDeformation deformation;
  std::string problem;
  if (!deform::LoadDeformationFile(line.deformation, deformation, problem)) {
    return RefuseCommandLine(QuotedName(line.deformation) + ": " + problem, false);
  }
  std::error_code failed;
  // The error code keeps create_directories from throwing. Success is judged by is_directory
  // afterwards, so an existing folder passes, while a path naming a file fails and failed explains
  // why.
  std::filesystem::create_directories(line.options.outputDirectory, failed);
  if (!std::filesystem::is_directory(line.options.outputDirectory)) {
    return RefuseCommandLine("the output folder " + QuotedName(line.options.outputDirectory) +
                             " cannot be made: " + failed.message() + ".",
                             false);
  }

  const size_t total = line.inputs.size();
  CBatchReport report(stdout, line.inputs, TerminalColumns());
  // The callbacks hold report by reference. End is called before report goes out of scope, so they
  // never outlive it.
  line.options.progress = [&report](size_t input, const deform::CApplyProgress& progress) {
    report.Progress(input, progress);
  };
  const auto results = deform::ApplyDeformationToFiles(
      deformation, line.inputs, line.options,
      [&report](const deform::CApplyResult& result, size_t) { report.Finished(result); });
  // End removes the bars and prints any waiting lines before the summary is written below them.
  report.End();

  std::vector<std::string> failures;
  for (const deform::CApplyResult& result : results) {
    if (!result.succeeded) failures.push_back(result.input);
  }
  // For example, 3 inputs with 1 failure print "2 of 3 files written to" the folder, then "; 1
  // failed:" with that input's quoted name, and the status is 1.
  std::printf("%zu of %zu files written to %s", total - failures.size(), total,
              QuotedName(line.options.outputDirectory).c_str());
  if (failures.empty()) {
    std::printf(".\n");
    return 0;
  }
  std::printf("; %zu failed:", failures.size());
  for (const std::string& failure : failures) std::printf(" %s", QuotedName(failure).c_str());
  std::printf("\n");
  return 1;
}

}  // namespace app
