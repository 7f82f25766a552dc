// A deformation applied without a window gives the very file the editor saves after loading
// the picture, loading the deformation and finalizing.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include <QImage>

#include "EditorTestSupport.h"
#include "editor/ApplyBatch.h"
#include "editor/Deformation.h"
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
    QImage picture(200, 100, QImage::Format_ARGB32);
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 100; ++y) {
        const Rgb c = PatternColour(x, y);
        picture.setPixelColor(x, y, QColor(c.r, c.g, c.b, (x * 3 + y * 7) % 256));
      }
    lastPath = scratch + "/pattern200x100.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(lastPath), "PNG"));
    LoadFile(lastPath);
    ASSERT_TRUE(window->displayImage.HasAlpha());
  } else {
    LoadPattern(200, 100);
  }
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

}  // namespace
}  // namespace editortest
