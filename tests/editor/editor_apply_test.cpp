// A deformation applied without a window gives the very file the editor saves after loading
// the picture, loading the deformation and finalizing.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <QImage>

#include "EditorTestSupport.h"
#include "SampleDeformations.h"
#include "deform/ApplyBatch.h"
#include "deform/Deformation.h"
#include "editor/WarpEditorDlg.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The cell mode, the finalize filter, the format written, whether the picture has opacity.
class ApplyLikeTheEditor
    : public EditorTest,
      public ::testing::WithParamInterface<std::tuple<deform::CellMode, int, const char*, bool>> {};

unsigned ModeButton(deform::CellMode mode) {
  return mode == deform::CellMode::smooth     ? ID_SMOOTH_MODE
         : mode == deform::CellMode::triangle ? ID_TRIANGLE_MODE
                                              : ID_QUAD_MODE;
}

TEST_P(ApplyLikeTheEditor, GivesTheBytesOfLoadingTheDeformationFinalizingAndSaving) {
  const auto [mode, filter, format, transparent] = GetParam();
  if (transparent) {
    LoadTransparentPattern(200, 100);
  } else {
    LoadPattern(200, 100);
  }
  if (HasFatalFailure()) return;
  const std::string picture = lastPath;
  ClickToolButton(ModeButton(mode));
  window->settings.finalizeFilter = filter;
  window->BuildFinalizeBank();
  const QPoint press = ClientOf(90, 55);
  RightDrag(press, press + QPoint(13, -9));
  RightDrag(ClientOf(130, 40), ClientOf(120, 48));
  const std::string deformation = scratch + "/face.mmwarp";
  services.QueueDialogAnswer(deformation);
  Command(ID_FILE_SAVE_DEFORMATION);

  // The editor set otherwise, so that the file's mode and filter must be the ones used.
  Command(ID_RESET_IMAGE);
  ClickToolButton(mode == deform::CellMode::quad ? ID_TRIANGLE_MODE : ID_QUAD_MODE);
  window->settings.finalizeFilter = 1 - filter;
  window->BuildFinalizeBank();
  services.QueueDialogAnswer(deformation);
  Command(ID_FILE_LOAD_DEFORMATION);
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  // The undo picture is the one before the load: the finalized picture is deformed.
  ASSERT_FALSE(SamePicture(window->displayImage, UndoPicture().picture));
  const std::string saved = scratch + "/editor." + format;
  services.QueueDialogAnswer(saved);
  Command(ID_FILE_SAVE);
  ASSERT_TRUE(std::filesystem::exists(saved));

  deform::CDeformation d;
  std::string problem;
  ASSERT_TRUE(deform::LoadDeformationFile(deformation, d, problem)) << problem;
  deform::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = format;
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = deform::ApplyDeformationToFiles(d, {picture}, options, {});
  ASSERT_TRUE(results.at(0).succeeded) << results[0].problem;
  const std::string applied = Bytes(results[0].outputs.at(0));
  EXPECT_EQ(results[0].outputs[0], options.outputDirectory + "/pattern200x100." + format);
  EXPECT_FALSE(applied.empty());
  EXPECT_TRUE(applied == Bytes(saved)) << "the applied file differs from the editor's";
}

INSTANTIATE_TEST_SUITE_P(ModesFiltersFormats, ApplyLikeTheEditor,
                         ::testing::Values(std::make_tuple(deform::CellMode::quad, 0, "png", false),
                                           std::make_tuple(deform::CellMode::triangle, 1, "jpg", false),
                                           std::make_tuple(deform::CellMode::quad, 1, "bmp", false),
                                           std::make_tuple(deform::CellMode::triangle, 0, "webp", false),
                                           std::make_tuple(deform::CellMode::quad, 1, "png", true),
                                           std::make_tuple(deform::CellMode::triangle, 0, "webp", true),
                                           std::make_tuple(deform::CellMode::quad, 0, "jpg", true),
                                           std::make_tuple(deform::CellMode::smooth, 1, "png", false),
                                           std::make_tuple(deform::CellMode::smooth, 0, "bmp", true)));

// A 60 by 40 PNG of the pattern, with an opacity that varies when transparent.
std::string WritePng(const std::string& path, bool transparent) {
  QImage picture(60, 40, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 40; ++y) {
      const Rgb c = PatternColour(x, y);
      picture.setPixelColor(x, y, QColor(c.r, c.g, c.b, transparent ? (x * 3 + y * 7) % 256 : 255));
    }
  return picture.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

TEST_F(EditorTest, ABatchWritesAnOpaquePictureAfterATransparentOneOfTheSameSizeOpaque) {
  const std::string transparent = WritePng(scratch + "/first.png", true);
  const std::string opaque = WritePng(scratch + "/second.png", false);
  ASSERT_FALSE(transparent.empty() || opaque.empty());
  deform::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = "png";
  // One worker takes both pictures, one after the other, into the same planes.
  options.workers = 1;
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = deform::ApplyDeformationToFiles(qttest::PulledMiddle(), {transparent, opaque}, options, {});
  ASSERT_TRUE(results.at(0).succeeded && results.at(1).succeeded) << results[0].problem << results[1].problem;
  EXPECT_TRUE(QImage(QString::fromStdString(results[0].outputs.at(0))).hasAlphaChannel());
  const QImage second(QString::fromStdString(results[1].outputs.at(0)));
  ASSERT_FALSE(second.isNull());
  for (int x = 0; x < second.width(); ++x)
    for (int y = 0; y < second.height(); ++y) ASSERT_EQ(qAlpha(second.pixel(x, y)), 255) << x << ", " << y;
}

TEST_F(EditorTest, ABatchCountsTheOpacityPlanesInItsMemoryCheck) {
  const std::string transparent = WritePng(scratch + "/clear.png", true);
  const std::string opaque = WritePng(scratch + "/solid.png", false);
  ASSERT_FALSE(transparent.empty() || opaque.empty());
  deform::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = "png";
  // Enough for the colours, the decode helper's own 12 bytes a pixel and a byte of opacity, not
  // for the opacity planes.
  options.availableMemory = [] { return uint64_t(60) * 40 * (deform::kEditorBytesPerPixel + 12 + 1); };
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = deform::ApplyDeformationToFiles(qttest::PulledMiddle(), {opaque, transparent}, options, {});
  EXPECT_TRUE(results.at(0).succeeded) << results[0].problem;
  EXPECT_FALSE(results.at(1).succeeded);
  EXPECT_NE(results[1].problem.find("60 \u00d7 40 pixels need about"), std::string::npos) << results[1].problem;
  // The editor checks a load against the same share.
  EXPECT_EQ(window->displayImage.raster.decodeLimits.bytesPerPixel, deform::kEditorBytesPerPixel);
  EXPECT_EQ(window->displayImage.raster.decodeLimits.opacityBytesPerPixel, deform::kEditorOpacityBytesPerPixel);
}

// With --overwrite a symbolic link at an output name is replaced by the result; the file it
// names, outside the output folder, is never written.
TEST_F(EditorTest, ABatchReplacesASymbolicLinkAtTheOutputNameAndNotWhatItNames) {
  namespace fs = std::filesystem;
  const std::string picture = WritePng(scratch + "/photo.png", false);
  ASSERT_FALSE(picture.empty());
  fs::create_directories(scratch + "/elsewhere");
  std::ofstream(scratch + "/elsewhere/precious.png") << "precious";
  deform::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = "png";
  options.overwrite = true;
  fs::create_directories(options.outputDirectory);
  fs::create_symlink(scratch + "/elsewhere/precious.png", options.outputDirectory + "/photo.png");
  const auto results = deform::ApplyDeformationToFiles(qttest::PulledMiddle(), {picture}, options, {});
  ASSERT_TRUE(results.at(0).succeeded) << results[0].problem;
  EXPECT_EQ(Bytes(scratch + "/elsewhere/precious.png"), "precious");
  EXPECT_FALSE(fs::is_symlink(options.outputDirectory + "/photo.png"));
  EXPECT_FALSE(QImage(QString::fromStdString(options.outputDirectory + "/photo.png")).isNull());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(options.outputDirectory)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"photo.png"});
}

}  // namespace
}  // namespace editortest

namespace quoting {

// What bash makes of the quoted text, read back as one word.
std::string AsTheShellReadsIt(const std::string& quoted) {
  char pattern[] = "/tmp/meshmorph-quote-XXXXXX";
  const int descriptor = ::mkstemp(pattern);
  if (descriptor < 0) return {};
  ::close(descriptor);
  std::ofstream(pattern) << "printf %s " << quoted;
  std::string read;
  if (FILE* pipe = ::popen(("bash " + std::string(pattern)).c_str(), "r")) {
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) read.append(buffer, got);
    ::pclose(pipe);
  }
  std::filesystem::remove(pattern);
  return read;
}

// Names without control bytes stay as they are; the others are quoted as ls quotes them, and
// the shell reads every quoted name back as the name itself.
TEST(QuotedName, ControlBytesAreQuotedAsLsQuotesThemAndReadBackWhole) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"my photo's copy.jpg", "my photo's copy.jpg"},
      {"two\nlines.jpg", "'two'$'\\n''lines.jpg'"},
      {"tab\there", "'tab'$'\\t''here'"},
      {"\n\nfirst", "$'\\n\\n''first'"},
      {"last\r", "'last'$'\\r'"},
      {std::string("nul\x01" "and\x1b[31mred\x7f", 16), "'nul'$'\\001''and'$'\\033''[31mred'$'\\177'"},
      {"it's\nhere", "'it'\\''s'$'\\n''here'"},
      {"\xc3\xa9t\xc3\xa9\n.png", "'\xc3\xa9t\xc3\xa9'$'\\n''.png'"},
  };
  for (const auto& c : cases) {
    const std::string shown = deform::QuotedName(c.name);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    if (shown != c.name) {
      EXPECT_EQ(AsTheShellReadsIt(shown), c.name) << shown;
    }
  }
}

}  // namespace quoting

// An animation's frames as shown: the steps from rest up to the whole deformation, and with
// bounce back down to the one after rest, so that the loop neither jumps nor shows a frame
// twice in a row.
TEST(AnimationSteps, ThereAndBackShowsEveryStepOnceEachWay) {
  const struct {
    int frames;
    bool bounce;
    std::vector<int> steps;
  } cases[] = {
      {1, false, {1}},          {1, true, {1}},
      {2, true, {1, 2}},        {3, true, {1, 2, 3, 2}},
      {4, false, {1, 2, 3, 4}}, {5, true, {1, 2, 3, 4, 5, 4, 3, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deform::AnimationSteps(c.frames, c.bounce), c.steps) << c.frames << (c.bounce ? " bounce" : "");
  }
  // One animated file for an animation format with frames; pictures otherwise.
  deform::CApplyOptions options;
  options.outputDirectory = "out";
  options.frames = 3;
  for (const std::string format : {"webp", "gif"}) {
    options.format = format;
    EXPECT_TRUE(deform::WritesAnimation(options));
    EXPECT_EQ(deform::OutputPaths("in/face.jpg", options), std::vector<std::string>{"out/face." + format});
  }
  options.format = "png";
  EXPECT_FALSE(deform::WritesAnimation(options));
  EXPECT_EQ(deform::OutputPaths("in/face.jpg", options).size(), 3u);
  options.format = "webp";
  options.frames = 0;
  EXPECT_FALSE(deform::WritesAnimation(options));
  EXPECT_EQ(deform::OutputPaths("in/face.jpg", options), std::vector<std::string>{"out/face.webp"});
}
