// meshmorph --apply run as a person runs it, without a display: a batch with an unreadable
// file, outputs that exist or are inputs, frames, and command lines that cannot be used.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "SampleDeformations.h"
#include "editor/Deformation.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string output;
};

std::string ProgramDirectory() {
  std::error_code failed;
  return fs::read_symlink("/proc/self/exe", failed).parent_path().string();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs meshmorph with the arguments and no display of any kind in its environment.
ProgramRun Meshmorph(const std::vector<std::string>& arguments) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(ProgramDirectory() + "/meshmorph");
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ApplyCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/meshmorph-apply-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    scratch = made;
    out = scratch + "/out";
    deformation = scratch + "/face.mmwarp";
    std::ofstream(deformation) << editor::DeformationToText(qttest::PulledMiddle());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }
  std::string Picture(const std::string& name, int width, int height) {
    const std::string path = scratch + "/" + name;
    qttest::WriteBmp(path, width, height, qttest::PatternColour);
    return path;
  }

  std::string scratch, out, deformation;
};

TEST_F(ApplyCommand, ABatchWithAnUnreadableFileWritesTheOthersAndNamesIt) {
  const std::string first = Picture("first.bmp", 120, 90), second = Picture("second.bmp", 64, 200);
  const std::string broken = scratch + "/broken.jpg";
  std::ofstream(broken) << "this is no JPEG";
  const ProgramRun run = Meshmorph({"--apply", deformation, "-o", out, "--format", "png", first, broken, second});

  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(fs::exists(out + "/first.png")) << run.output;
  EXPECT_TRUE(fs::exists(out + "/second.png")) << run.output;
  EXPECT_FALSE(fs::exists(out + "/broken.png"));
  EXPECT_NE(run.output.find(broken + ": failed: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2 of 3 files written to " + out + "; 1 failed: " + broken + "\n"), std::string::npos)
      << run.output;
  // Each picture is deformed, at its own size.
  EXPECT_NE(Bytes(out + "/first.png"), Bytes(out + "/second.png"));
}

TEST_F(ApplyCommand, EveryFileWrittenEndsWithStatusZeroAndALinePerFile) {
  const std::string first = Picture("first.bmp", 120, 90), second = Picture("second.bmp", 90, 120);
  const ProgramRun run = Meshmorph({"--apply", deformation, "-o", out, first, second});
  EXPECT_EQ(run.status, 0) << run.output;
  // Without --format each keeps its own.
  EXPECT_NE(run.output.find(" " + first + " -> " + out + "/first.bmp\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" " + second + " -> " + out + "/second.bmp\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2 of 2 files written to " + out + ".\n"), std::string::npos) << run.output;
  EXPECT_NE(Bytes(out + "/first.bmp"), Bytes(first));
}

TEST_F(ApplyCommand, AnExistingOutputIsKeptUnlessOverwriteIsGivenAndAnInputNeverReplaced) {
  const std::string first = Picture("first.bmp", 120, 90);
  fs::create_directories(out);
  std::ofstream(out + "/first.png") << "earlier";
  ProgramRun run = Meshmorph({"--apply", deformation, "-o", out, "--format", "png", first});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(out + "/first.png exists already; --overwrite replaces it."), std::string::npos)
      << run.output;
  EXPECT_EQ(Bytes(out + "/first.png"), "earlier");

  run = Meshmorph({"--apply", deformation, "-o", out, "--format", "png", "--overwrite", first});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(Bytes(out + "/first.png"), "earlier");

  const std::string before = Bytes(first);
  run = Meshmorph({"--apply", deformation, "-o", scratch, "--overwrite", first});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(first + " is one of the input files; inputs are never replaced."), std::string::npos)
      << run.output;
  EXPECT_EQ(Bytes(first), before);
}

TEST_F(ApplyCommand, FramesRunFromOneStepOffRestToTheWholeDeformation) {
  const std::string face = Picture("face.bmp", 150, 100);
  const ProgramRun whole = Meshmorph({"--apply", deformation, "-o", scratch + "/whole", "--format", "png", face});
  ASSERT_EQ(whole.status, 0) << whole.output;
  const ProgramRun frames = Meshmorph({"--apply", deformation, "-o", out, "--frames", "3", face});
  ASSERT_EQ(frames.status, 0) << frames.output;
  EXPECT_NE(frames.output.find("3 frames up to " + out + "/face_0003.png"), std::string::npos) << frames.output;
  EXPECT_FALSE(fs::exists(out + "/face_0004.png"));

  EXPECT_EQ(Bytes(out + "/face_0003.png"), Bytes(scratch + "/whole/face.png"));
  // Frame 1 is deformed by a third: not the rest picture, not the whole deformation.
  const ProgramRun rest = Meshmorph({"--apply", deformation, "-o", scratch + "/rest", "--format", "png", "--frames", "1",
                              Picture("flat.bmp", 150, 100)});
  ASSERT_EQ(rest.status, 0) << rest.output;
  EXPECT_NE(Bytes(out + "/face_0001.png"), Bytes(out + "/face_0003.png"));
  EXPECT_NE(Bytes(out + "/face_0001.png"), Bytes(out + "/face_0002.png"));
}

TEST_F(ApplyCommand, CommandLinesThatCannotBeUsedEndWithStatusTwo) {
  const std::string face = Picture("face.bmp", 120, 90);
  const std::string broken = scratch + "/broken.mmwarp";
  std::ofstream(broken) << "{\"format\": \"meshmorph-deformation\", \"version\": 7}";
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--apply", deformation, face}, "--apply needs an output folder: -o FOLDER."},
      {{"--apply", deformation, "-o", out}, "--apply needs at least one image file."},
      {{"--apply", deformation, "-o", out, "--format", "gif", face}, "--format must be png, jpg, bmp or webp."},
      {{"--apply", deformation, "-o", out, "--frames", "0", face}, "--frames needs a whole number from 1 to 9999."},
      {{"--apply", deformation, "-o", out, "--mode", "hex", face}, "--mode must be quad, triangle or smooth."},
      {{"--apply", deformation, "-o", out, "--jobs", "3", face}, "unknown option --jobs."},
      {{"--apply", broken, "-o", out, face},
       "has version 7 of the deformation format; this Meshmorph reads version 1."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Meshmorph(c.arguments);
    EXPECT_EQ(run.status, 2) << c.says << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(out + "/face.bmp"));
}

}  // namespace
