#include "app/ApplyCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/ApplyBatch.h"
#include "editor/WarpSettingsDlg.h"

namespace app {

namespace {

struct CommandLine {
  std::string deformation;
  editor::CApplyOptions options;
  std::vector<std::string> inputs;
};

int Refuse(const std::string& problem) {
  std::fprintf(stderr, "meshmorph: %s\nTry 'meshmorph --help' for the options.\n", problem.c_str());
  return 2;
}

// The command line, or the sentence that says what is wrong with it.
std::string Parse(int argc, char** argv, CommandLine& line) {
  bool outputGiven = false;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    auto value = [&](std::string& into) {
      if (k + 1 >= argc) return false;
      into = argv[++k];
      return true;
    };
    std::string text;
    if (argument == "--") {
      for (++k; k < argc; ++k) line.inputs.emplace_back(argv[k]);
    } else if (argument == "--apply") {
      if (!value(line.deformation)) return "--apply needs a deformation file.";
    } else if (argument == "-o" || argument == "--output") {
      if (!value(line.options.outputDirectory)) return argument + " needs a folder.";
      outputGiven = true;
    } else if (argument == "--format") {
      if (!value(text) || !editor::IsWritableFormat(text)) return "--format must be png, jpg, bmp or webp.";
      line.options.format = text;
    } else if (argument == "--filter") {
      if (!value(text) || (text != "sharpening" && text != "smooth")) return "--filter must be sharpening or smooth.";
      line.options.finalizeFilter = text == "smooth" ? editor::kSmoothFilter : editor::kSharpeningFilter;
    } else if (argument == "--mode") {
      const std::optional<editor::CellMode> mode = value(text) ? editor::CellModeNamed(text) : std::nullopt;
      if (!mode) return "--mode must be quad, triangle or smooth.";
      line.options.cellMode = mode;
    } else if (argument == "--frames") {
      char* end = nullptr;
      const long frames = value(text) ? std::strtol(text.c_str(), &end, 10) : 0;
      if (text.empty() || *end != '\0' || frames < 1 || frames > 9999) {
        return "--frames needs a whole number from 1 to 9999.";
      }
      line.options.frames = int(frames);
    } else if (argument == "--overwrite") {
      line.options.overwrite = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument + ".";
    } else {
      line.inputs.push_back(argument);
    }
  }
  if (line.deformation.empty()) return "--apply needs a deformation file.";
  if (!outputGiven || line.options.outputDirectory.empty()) return "--apply needs an output folder: -o FOLDER.";
  if (line.inputs.empty()) return "--apply needs at least one image file.";
  return {};
}

}  // namespace

bool WantsApply(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--apply") == 0) return true;
    if (std::strcmp(argv[k], "--") == 0) return false;
  }
  return false;
}

int RunApplyCommand(int argc, char** argv) {
  CommandLine line;
  const std::string mistake = Parse(argc, argv, line);
  if (!mistake.empty()) return Refuse(mistake);
  editor::CDeformation deformation;
  std::string problem;
  if (!editor::LoadDeformationFile(line.deformation, deformation, problem)) {
    return Refuse(line.deformation + ": " + problem);
  }
  std::error_code failed;
  std::filesystem::create_directories(line.options.outputDirectory, failed);
  if (!std::filesystem::is_directory(line.options.outputDirectory)) {
    return Refuse("the output folder " + line.options.outputDirectory + " cannot be made: " + failed.message() + ".");
  }

  const size_t total = line.inputs.size();
  const auto results = editor::ApplyDeformationToFiles(
      deformation, line.inputs, line.options, [total](const editor::CApplyResult& result, size_t done) {
        if (result.succeeded) {
          const std::string last = result.outputs.back();
          std::printf("[%zu/%zu] %s -> %s\n", done, total, result.input.c_str(),
                      result.outputs.size() > 1 ? (std::to_string(result.outputs.size()) + " frames up to " + last).c_str()
                                                : last.c_str());
        } else {
          std::printf("[%zu/%zu] %s: failed: %s\n", done, total, result.input.c_str(), result.problem.c_str());
        }
        std::fflush(stdout);
      });

  std::vector<std::string> failures;
  for (const editor::CApplyResult& result : results) {
    if (!result.succeeded) failures.push_back(result.input);
  }
  std::printf("%zu of %zu files written to %s", total - failures.size(), total, line.options.outputDirectory.c_str());
  if (failures.empty()) {
    std::printf(".\n");
    return 0;
  }
  std::printf("; %zu failed:", failures.size());
  for (const std::string& failure : failures) std::printf(" %s", failure.c_str());
  std::printf("\n");
  return 1;
}

}  // namespace app
