// meshmorph --apply run as a person runs it, without a display: a batch with an unreadable
// file, outputs that exist or are inputs, frames, animations, and command lines that cannot be
// used.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <QImage>
#include <QRgba64>

#include "QtTestSupport.h"
#include "SampleDeformations.h"
#include "deform/Deformation.h"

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

// The command that runs meshmorph with the arguments and no display of any kind in its
// environment; its settings are kept under configuration, when given.
std::string MeshmorphCommand(const std::vector<std::string>& arguments, const std::string& configuration = {}) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  if (!configuration.empty()) command += "XDG_CONFIG_HOME=" + Quote(configuration) + " ";
  command += Quote(ProgramDirectory() + "/meshmorph");
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  return command;
}

// Runs a shell command, standard error with standard output.
ProgramRun Shell(std::string command) {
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

ProgramRun Meshmorph(const std::vector<std::string>& arguments, const std::string& configuration = {}) {
  return Shell(MeshmorphCommand(arguments, configuration));
}

// The output's lines.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An animation's frames as a reader shows them: red, green, blue, opacity, row by row.
struct Animation {
  bool read = false;
  int width = 0, height = 0;
  std::vector<int> durations;  // WebP milliseconds, GIF hundredths
  std::vector<std::vector<uint8_t>> frames;
};

Animation ReadWebpAnimation(const std::string& path) {
  Animation animation;
  const std::string bytes = Bytes(path);
  const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) return animation;
  animation.read = true;
  animation.width = int(info.canvas_width);
  animation.height = int(info.canvas_height);
  for (int before = 0; WebPAnimDecoderHasMoreFrames(decoder);) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) break;
    animation.durations.push_back(timestamp - before);
    before = timestamp;
    animation.frames.emplace_back(canvas, canvas + size_t(animation.width) * size_t(animation.height) * 4);
  }
  WebPAnimDecoderDelete(decoder);
  return animation;
}

Animation ReadGifAnimation(const std::string& path) {
  Animation animation;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return animation;
  if (DGifSlurp(gif) == GIF_OK) {
    animation.read = true;
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    for (int k = 0; k < gif->ImageCount; ++k) {
      GraphicsControlBlock timing{};
      DGifSavedExtensionToGCB(gif, k, &timing);
      animation.durations.push_back(timing.DelayTime);
      const SavedImage& image = gif->SavedImages[k];
      const ColorMapObject* palette = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      std::vector<uint8_t> rgba;
      for (int i = 0; palette && i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
        const GifColorType& c = palette->Colors[image.RasterBits[i]];
        rgba.insert(rgba.end(), {c.Red, c.Green, c.Blue, 255});
      }
      animation.frames.push_back(std::move(rgba));
    }
  }
  DGifCloseFile(gif, &error);
  return animation;
}

// A picture file's pixels as the animations' readers give them.
std::vector<uint8_t> RgbaOf(const std::string& path) {
  const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA8888);
  std::vector<uint8_t> rgba;
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.constScanLine(y);
    rgba.insert(rgba.end(), row, row + size_t(image.width()) * 4);
  }
  return rgba;
}

// The mean difference of two pictures' bytes.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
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
    std::ofstream(deformation) << deform::DeformationToText(qttest::PulledMiddle());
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
  int runs = 0;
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

// Pins and the mirror axis only guide editing: a version-2 file with them gives the very bytes
// of the version-1 file without them.
TEST_F(ApplyCommand, AVersion2FileWithPinsAndAnAxisGivesTheSamePicture) {
  deform::CDeformation pinned = qttest::PulledMiddle();
  pinned.pins = {{1, 1}, {2, 1}};
  pinned.mirrorAxisSet = true;
  pinned.mirrorAxis = 0.375L;
  const std::string second = scratch + "/pinned.mmwarp";
  const std::string text = deform::DeformationToText(pinned);
  ASSERT_NE(text.find("\"version\": 2,"), std::string::npos);
  std::ofstream(second) << text;
  const std::string face = Picture("face.bmp", 150, 100);
  const ProgramRun one = Meshmorph({"--apply", deformation, "-o", scratch + "/one", "--format", "png", face});
  ASSERT_EQ(one.status, 0) << one.output;
  const ProgramRun two = Meshmorph({"--apply", second, "-o", scratch + "/two", "--format", "png", face});
  ASSERT_EQ(two.status, 0) << two.output;
  EXPECT_EQ(Bytes(scratch + "/one/face.png"), Bytes(scratch + "/two/face.png"));
  EXPECT_FALSE(Bytes(scratch + "/two/face.png").empty());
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
      {{"--apply", deformation, "-o", out, "--format", "tga", face}, "--format must be png, jpg, bmp, tiff, webp or gif."},
      {{"--apply", deformation, "-o", out, "--format", "gif", face},
       "--format gif writes an animation: give the number of frames with --frames N."},
      {{"--apply", deformation, "-o", out, "--frames", "3", "--format", "gif", "--fps", "0", face},
       "--fps needs a whole number from 1 to 50."},
      {{"--apply", deformation, "-o", out, "--frames", "3", "--format", "gif", "--fps", "51", face},
       "--fps needs a whole number from 1 to 50."},
      {{"--apply", deformation, "-o", out, "--frames", "3", "--fps", "10", face},
       "--fps is for animations: give --frames N with --format webp or gif."},
      {{"--apply", deformation, "-o", out, "--format", "webp", "--bounce", face},
       "--bounce is for animations: give --frames N with --format webp or gif."},
      {{"--apply", deformation, "-o", out, "--frames", "0", face}, "--frames needs a whole number from 1 to 9999."},
      {{"--apply", deformation, "-o", out, "--mode", "hex", face}, "--mode must be quad, triangle or smooth."},
      {{"--apply", deformation, "-o", out, "--jobs", "3", face}, "unknown option --jobs."},
      {{"--apply", deformation, "-o", out, "--quality", "0", face}, "--quality needs a whole number from 1 to 100."},
      {{"--apply", deformation, "-o", out, "--quality", "101", face}, "--quality needs a whole number from 1 to 100."},
      {{"--apply", deformation, "-o", out, "--quality", "high", face}, "--quality needs a whole number from 1 to 100."},
      {{"--apply", deformation, "-o", out, face, "--quality"}, "--quality needs a whole number from 1 to 100."},
      {{"--apply", broken, "-o", out, face},
       "has version 7 of the deformation format; this Meshmorph reads versions 1 and 2."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Meshmorph(c.arguments);
    EXPECT_EQ(run.status, 2) << c.says << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(out + "/face.bmp"));
}

// JPEG and WebP are written at the quality given, else at the one the window keeps, else at 80.
TEST_F(ApplyCommand, QualityIsTheOneGivenElseTheWindowsElseEighty) {
  const std::string face = Picture("face.bmp", 160, 120);
  const std::string configuration = scratch + "/config";
  const auto written = [&](const std::string& format, const std::vector<std::string>& more, const std::string& settings) {
    const std::string folder = scratch + "/q" + std::to_string(runs++);
    std::vector<std::string> arguments = {"--apply", deformation, "-o", folder, "--format", format};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(face);
    const ProgramRun run = Meshmorph(arguments, settings);
    EXPECT_EQ(run.status, 0) << run.output;
    return Bytes(folder + "/face." + format);
  };
  fs::create_directories(configuration + "/Meshmorph");
  std::ofstream(configuration + "/Meshmorph/Meshmorph.conf") << "[General]\njpegQuality=35\n";
  const std::string empty = scratch + "/no-config";
  for (const std::string format : {"jpg", "webp"}) {
    SCOPED_TRACE(format);
    const std::string at80 = written(format, {"--quality", "80"}, empty);
    const std::string at35 = written(format, {"--quality", "35"}, empty);
    ASSERT_FALSE(at80.empty());
    EXPECT_NE(at80, at35);
    EXPECT_LT(at35.size(), at80.size());
    EXPECT_EQ(written(format, {}, empty), at80) << "nothing kept: 80";
    EXPECT_EQ(written(format, {}, configuration), at35) << "the window's quality";
    EXPECT_EQ(written(format, {"--quality", "80"}, configuration), at80) << "the option wins";
  }
  // PNG does not depend on it.
  EXPECT_EQ(written("png", {"--quality", "5"}, empty), written("png", {}, empty));
}

// --format tiff writes lossless TIFF files with the PNG's very pixels, and a TIFF input keeps its
// format by default, written as .tif.
TEST_F(ApplyCommand, TiffIsWrittenWhenAskedAndForTiffInputs) {
  const std::string face = Picture("face.bmp", 90, 70);
  ProgramRun run = Meshmorph({"--apply", deformation, "-o", out + "/png", "--format", "png", face});
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string format : {"tiff", "tif"}) {
    run = Meshmorph({"--apply", deformation, "-o", out + "/" + format, "--format", format, face});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Bytes(out + "/" + format + "/face.tif").rfind("II*", 0), 0u) << format;
  }
  // The TIFF read back as the input of another run keeps its format.
  run = Meshmorph({"--apply", deformation, "-o", out + "/again", out + "/tiff/face.tif"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(out + "/again/face.tif")) << run.output;
  const ProgramRun same = Shell("compare -metric AE " + Quote(out + "/tiff/face.tif") + " " + Quote(out + "/png/face.png") + " null:");
  if (same.status == 127) GTEST_SKIP() << "ImageMagick's compare is not installed";
  EXPECT_EQ(same.output, "0") << "the TIFF holds the PNG's pixels";
}

// A 16-bit picture keeps its 16 bits through --apply into PNG and TIFF, as File/Save keeps them:
// a gradient over all 65536 levels comes out with at least 60000 of them (8 bits would leave at
// most 256), the pixels outside the deformed middle exactly as they were; ImageMagick reads the
// files as 16 bits, and the TIFF holds the PNG's pixels. JPEG is written with 8.
TEST_F(ApplyCommand, SixteenBitPicturesKeepTheirSixteenBits) {
  constexpr int width = 4000, height = 40;
  const auto level = [](int x, int y) { return uint16_t((int64_t(x) * height + y) * 65535 / (int64_t(width) * height - 1)); };
  QImage gradient(width, height, QImage::Format_RGBX64);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgba64*>(gradient.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = QRgba64::fromRgba64(level(x, y), uint16_t(65535 - level(x, y)), 30000, 65535);
  }
  const std::string input = scratch + "/gradient.png";
  ASSERT_TRUE(gradient.save(QString::fromStdString(input), "PNG"));
  for (const std::string format : {"png", "tif", "jpg"}) {
    SCOPED_TRACE(format);
    const ProgramRun run = Meshmorph({"--apply", deformation, "-o", out + "/" + format, "--format", format, input});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string written = out + "/" + format + "/gradient." + format;
    const ProgramRun depth = Shell("identify -format %z " + Quote(written));
    if (depth.status != 127) EXPECT_EQ(depth.output, format == "jpg" ? "8" : "16");
    if (format == "jpg") continue;
    const QImage result(QString::fromStdString(written));
    if (format == "tif" && result.isNull()) continue;  // Qt without its TIFF reader
    ASSERT_EQ(result.depth(), 64);
    std::set<uint16_t> levels;
    int changedOutside = 0, changed = 0;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const QRgba64*>(result.constScanLine(y));
      for (int x = 0; x < width; ++x) {
        levels.insert(row[x].red());
        // The lattice's cells and a pixel around them.
        const bool middle = x >= width / 5 - 2 && x <= width - width / 5 + 2 && y >= height / 5 - 2 &&
                            y <= height - height / 5 + 2;
        changed += row[x].red() != level(x, y);
        changedOutside += !middle && row[x].red() != level(x, y);
      }
    }
    EXPECT_GE(levels.size(), 60000u);
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(changedOutside, 0);
  }
  const ProgramRun same = Shell("compare -metric AE " + Quote(out + "/tif/gradient.tif") + " " +
                                Quote(out + "/png/gradient.png") + " null:");
  if (same.status != 127) EXPECT_EQ(same.output, "0") << "the TIFF holds the PNG's pixels";
}

// Lines come in the order of the inputs, whichever picture is done first; with frames a line
// for each frame written comes before its picture's own line.
TEST_F(ApplyCommand, LinesComeInTheOrderOfTheInputsWithALinePerFrame) {
  // The first picture takes far longer than the others, which the other worker finishes first.
  const std::vector<std::string> inputs = {Picture("large.bmp", 1600, 1200), Picture("b.bmp", 60, 50),
                                           Picture("c.bmp", 60, 50), Picture("d.bmp", 60, 50)};
  std::vector<std::string> arguments = {"--apply", deformation, "-o", out, "--frames", "2"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const ProgramRun run = Meshmorph(arguments);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> expected;
  const char* const stems[] = {"large", "b", "c", "d"};
  for (size_t k = 0; k < inputs.size(); ++k) {
    const std::string counter = "[" + std::to_string(k + 1) + "/4] " + inputs[k];
    const std::string frame = out + "/" + stems[k] + "_000";
    expected.push_back(counter + ": frame 1 of 2 -> " + frame + "1.png");
    expected.push_back(counter + ": frame 2 of 2 -> " + frame + "2.png");
    expected.push_back(counter + " -> 2 frames up to " + frame + "2.png");
  }
  expected.push_back("4 of 4 files written to " + out + ".");
  EXPECT_EQ(Lines(run.output), expected) << run.output;
  EXPECT_EQ(run.output.find('\033'), std::string::npos) << "no terminal, no bars";
}

// On a terminal each picture being worked on has a bar below the lines, redrawn in place and
// gone at the end.
TEST_F(ApplyCommand, ATerminalShowsABarPerPictureThatIsGoneAtTheEnd) {
  const std::string face = Picture("face.bmp", 900, 700);
  const std::string command = MeshmorphCommand({"--apply", deformation, "-o", out, "--frames", "3", face});
  const ProgramRun run = Shell("script -qec " + Quote("stty cols 100; " + command) + " /dev/null");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(" [#"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("finalizing frame 2 of 3"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\033[A\r\033[K"), std::string::npos) << "bars are redrawn in place";
  // What remains on the screen once the bars are wiped: the lines alone.
  std::string screen;
  for (const std::string& line : Lines(run.output)) {
    std::string shown = line;
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    const size_t wiped = shown.rfind("\033[K");
    if (wiped != std::string::npos) shown.erase(0, wiped + 3);
    if (shown.find("%  ") != std::string::npos) {  // a bar, wiped by the next write
      EXPECT_LT(shown.size(), 100u) << "a bar fits the terminal: " << shown;
      continue;
    }
    if (!shown.empty()) screen += shown + "\n";
  }
  EXPECT_NE(screen.find("[1/1] " + face + " -> 3 frames up to " + out + "/face_0003.png\n"), std::string::npos) << screen;
}

// Names with a newline or another control byte are quoted as ls quotes them: one file, one line.
TEST_F(ApplyCommand, NamesWithControlBytesAreQuotedOnOneLine) {
  const std::string folder = scratch + "/in";
  fs::create_directories(folder);
  const std::string odd = folder + "/two\nlines.bmp";
  qttest::WriteBmp(odd, 80, 60, qttest::PatternColour);
  const std::string broken = folder + "/tab\there.jpg";
  std::ofstream(broken) << "no JPEG";
  const ProgramRun run = Meshmorph({"--apply", deformation, "-o", out, "--format", "png", odd, broken});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(fs::exists(out + "/two\nlines.png"));
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  EXPECT_EQ(lines[0], "[1/2] '" + folder + "/two'$'\\n''lines.bmp' -> '" + out + "/two'$'\\n''lines.png'");
  EXPECT_EQ(lines[1].rfind("[2/2] '" + folder + "/tab'$'\\t''here.jpg': failed: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "1 of 2 files written to " + out + "; 1 failed: '" + folder + "/tab'$'\\t''here.jpg'");
}

// A result that cannot be written because its folder is on a read-only file system says so.
TEST_F(ApplyCommand, AReadOnlyFileSystemIsSaidAsSuch) {
  if (Shell("unshare -rm true").status != 0) GTEST_SKIP() << "no user namespace to mount a read-only file system in";
  const std::string face = Picture("face.bmp", 80, 60);
  fs::create_directories(out);
  const ProgramRun run = Shell("unshare -rm sh -c " +
                               Quote("mount -t tmpfs -o ro tmpfs " + Quote(out) + " && " +
                                     MeshmorphCommand({"--apply", deformation, "-o", out, "--format", "png", face})));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(": failed: " + out + "/face.png: The folder is on a read-only file system."), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("permission"), std::string::npos) << run.output;
}

// Without --apply an option the program does not know is a mistake with the usage, not a file
// to open in a window; the toolkit's own options still go to it.
TEST_F(ApplyCommand, AnUnknownOptionIsAMistakeWithTheUsage) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x", "photo.jpg"}, {"-platform", "offscreen", "--frobnicate"}}) {
    const ProgramRun run = Meshmorph(arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("meshmorph: unknown option " + arguments[arguments.size() == 3 ? 2 : 0] + ".\n"
                              "Usage: meshmorph [IMAGE]\n"
                              "       meshmorph --apply DEFORMATION.mmwarp -o FOLDER [OPTION...] IMAGE...\n"),
              std::string::npos)
        << run.output;
  }
  // A file and the toolkit's options are the window's: without a display, it says it needs one.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"photo.jpg"}, {"-style", "fusion", "photo.jpg"}, {"--", "--frobnicate"}}) {
    const ProgramRun run = Meshmorph(arguments);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("needs a graphical display"), std::string::npos) << run.output;
  }
}

}  // namespace

// An animation holds the very frames of the frame sequence, in order, there and back with
// --bounce, one line for each frame as it is encoded and the file's own line at the end.
TEST_F(ApplyCommand, AnAnimationHoldsTheFramesOfTheSequenceThereAndBack) {
  const std::string face = Picture("face.bmp", 150, 100);
  const ProgramRun pictures = Meshmorph({"--apply", deformation, "-o", scratch + "/png", "--frames", "3", face});
  ASSERT_EQ(pictures.status, 0) << pictures.output;
  std::vector<std::vector<uint8_t>> expected;
  for (int k = 1; k <= 3; ++k) expected.push_back(RgbaOf(scratch + "/png/face_000" + std::to_string(k) + ".png"));

  const ProgramRun run = Meshmorph({"--apply", deformation, "-o", out, "--frames", "3", "--format", "webp", "--quality",
                                    "100", "--fps", "10", "--bounce", face});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string counter = "[1/1] " + face;
  std::vector<std::string> lines;
  for (int k = 1; k <= 4; ++k) {
    lines.push_back(counter + ": frame " + std::to_string(k) + " of 4 encoded for " + out + "/face.webp");
  }
  lines.push_back(counter + " -> " + out + "/face.webp, 4 frames");
  lines.push_back("1 of 1 files written to " + out + ".");
  EXPECT_EQ(Lines(run.output), lines) << run.output;
  EXPECT_EQ(fs::directory_iterator(out)->path().filename(), "face.webp");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

  const Animation animation = ReadWebpAnimation(out + "/face.webp");
  ASSERT_TRUE(animation.read);
  EXPECT_EQ(animation.width, 150);
  EXPECT_EQ(animation.height, 100);
  EXPECT_EQ(animation.durations, (std::vector<int>{100, 100, 100, 100}));
  ASSERT_EQ(animation.frames.size(), 4u);
  // Lossless, so each frame is the frame sequence's byte for byte: 1, 2, 3 and back to 2.
  const int shown[] = {1, 2, 3, 2};
  for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(animation.frames[k] == expected[size_t(shown[k] - 1)]) << "frame " << k;

  // GIF at the default rate: a palette per frame, each nearest its own frame of the sequence.
  const ProgramRun gif = Meshmorph({"--apply", deformation, "-o", out, "--frames", "3", "--format", "gif", face});
  ASSERT_EQ(gif.status, 0) << gif.output;
  EXPECT_NE(gif.output.find(counter + " -> " + out + "/face.gif, 3 frames\n"), std::string::npos) << gif.output;
  const Animation gifAnimation = ReadGifAnimation(out + "/face.gif");
  ASSERT_TRUE(gifAnimation.read);
  EXPECT_EQ(gifAnimation.width, 150);
  EXPECT_EQ(gifAnimation.height, 100);
  EXPECT_EQ(gifAnimation.durations, (std::vector<int>{8, 9, 8})) << "12 a second in hundredths";
  ASSERT_EQ(gifAnimation.frames.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    for (size_t other = 0; other < 3; ++other) {
      if (other == k) continue;
      EXPECT_LT(MeanDifference(gifAnimation.frames[k], expected[k]),
                MeanDifference(gifAnimation.frames[k], expected[other]))
          << "frame " << k << " against " << other;
    }
  }
}

// An animation that cannot be written says why before any frame is made, and leaves no file.
TEST_F(ApplyCommand, AnAnimationThatCannotBeWrittenSaysWhyAndLeavesNoFile) {
  if (Shell("unshare -rm true").status != 0) GTEST_SKIP() << "no user namespace to mount a read-only file system in";
  const std::string face = Picture("face.bmp", 80, 60);
  fs::create_directories(out);
  for (const std::string format : {"webp", "gif"}) {
    const ProgramRun run = Shell(
        "unshare -rm sh -c " +
        Quote("mount -t tmpfs -o ro tmpfs " + Quote(out) + " && " +
              MeshmorphCommand({"--apply", deformation, "-o", out, "--frames", "3", "--format", format, face})));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(": failed: " + out + "/face." + format + ": The folder is on a read-only file system."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
  }
  EXPECT_TRUE(fs::is_empty(out));
}
