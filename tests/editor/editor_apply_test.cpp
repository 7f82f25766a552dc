// A deformation applied without a window gives the very file the editor saves after loading
// the picture, loading the deformation and finalizing.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include <QImage>

#include "EditorTestSupport.h"
#include "SampleDeformations.h"
#include "editor/ApplyBatch.h"
#include "editor/Deformation.h"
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

// Triangle mode, the finalize filter, the format written, whether the picture has opacity.
class ApplyLikeTheEditor : public EditorTest,
                           public ::testing::WithParamInterface<std::tuple<bool, int, const char*, bool>> {};

TEST_P(ApplyLikeTheEditor, GivesTheBytesOfLoadingTheDeformationFinalizingAndSaving) {
  const auto [triangles, filter, format, transparent] = GetParam();
  if (transparent) {
    LoadTransparentPattern(200, 100);
  } else {
    LoadPattern(200, 100);
  }
  if (HasFatalFailure()) return;
  const std::string picture = lastPath;
  if (triangles) ClickToolButton(ID_TRIANGLE_MODE);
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
  ClickToolButton(triangles ? ID_QUAD_MODE : ID_TRIANGLE_MODE);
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

  editor::CDeformation d;
  std::string problem;
  ASSERT_TRUE(editor::LoadDeformationFile(deformation, d, problem)) << problem;
  editor::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = format;
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = editor::ApplyDeformationToFiles(d, {picture}, options, {});
  ASSERT_TRUE(results.at(0).succeeded) << results[0].problem;
  const std::string applied = Bytes(results[0].outputs.at(0));
  EXPECT_EQ(results[0].outputs[0], options.outputDirectory + "/pattern200x100." + format);
  EXPECT_FALSE(applied.empty());
  EXPECT_TRUE(applied == Bytes(saved)) << "the applied file differs from the editor's";
}

INSTANTIATE_TEST_SUITE_P(ModesFiltersFormats, ApplyLikeTheEditor,
                         ::testing::Values(std::make_tuple(false, 0, "png", false),
                                           std::make_tuple(true, 1, "jpg", false),
                                           std::make_tuple(false, 1, "bmp", false),
                                           std::make_tuple(true, 0, "webp", false),
                                           std::make_tuple(false, 1, "png", true),
                                           std::make_tuple(true, 0, "webp", true),
                                           std::make_tuple(false, 0, "jpg", true)));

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
  editor::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = "png";
  // One worker takes both pictures, one after the other, into the same planes.
  options.workers = 1;
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = editor::ApplyDeformationToFiles(qttest::PulledMiddle(), {transparent, opaque}, options, {});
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
  editor::CApplyOptions options;
  options.outputDirectory = scratch + "/out";
  options.format = "png";
  // Enough for the colours, the decode helper's own 12 bytes a pixel and a byte of opacity, not
  // for the opacity planes.
  options.availableMemory = [] { return uint64_t(60) * 40 * (editor::kEditorBytesPerPixel + 12 + 1); };
  std::filesystem::create_directories(options.outputDirectory);
  const auto results = editor::ApplyDeformationToFiles(qttest::PulledMiddle(), {opaque, transparent}, options, {});
  EXPECT_TRUE(results.at(0).succeeded) << results[0].problem;
  EXPECT_FALSE(results.at(1).succeeded);
  EXPECT_NE(results[1].problem.find("60 \u00d7 40 pixels need about"), std::string::npos) << results[1].problem;
  // The editor checks a load against the same share.
  EXPECT_EQ(window->displayImage.raster.decodeLimits.bytesPerPixel, editor::kEditorBytesPerPixel);
  EXPECT_EQ(window->displayImage.raster.decodeLimits.opacityBytesPerPixel, editor::kEditorOpacityBytesPerPixel);
}

}  // namespace
}  // namespace editortest
