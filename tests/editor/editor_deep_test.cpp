// Pictures of 16 bits a channel in the editor: loaded, dragged, finalized with either filter,
// undone and saved, they keep their 16 bits where the file format holds them.

#include <QColor>
#include <QImage>
#include <QRgba64>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "deform/FinalizeFilter.h"
#include "image/ImageDecoder.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

// A gradient over all 65536 levels: red rises from 0 at the left to 65535 at the right, one
// step every 0.4 pixel, the rows in between taking the levels between; green falls as red
// rises, blue is a slower ramp.
constexpr int kGradientWidth = 4000, kGradientHeight = 400;
uint16_t GradientRed(int x, int y) {
  return uint16_t((int64_t(x) * kGradientHeight + y) * 65535 / (int64_t(kGradientWidth) * kGradientHeight - 1));
}
QRgba64 GradientColour(int x, int y) {
  const uint16_t red = GradientRed(x, y);
  return QRgba64::fromRgba64(red, uint16_t(65535 - red), uint16_t(red / 3 + 9000), 65535);
}

class Deep : public EditorTest {
 protected:
  // Writes the 16-bit gradient as PNG and loads it through File/Load.
  void LoadGradient() {
    QImage picture(kGradientWidth, kGradientHeight, QImage::Format_RGBX64);
    for (int y = 0; y < kGradientHeight; ++y) {
      auto* row = reinterpret_cast<QRgba64*>(picture.scanLine(y));
      for (int x = 0; x < kGradientWidth; ++x) row[x] = GradientColour(x, y);
    }
    const std::string path = scratch + "/gradient16.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    LoadFile(path);
    ASSERT_EQ(window->displayImage.width, kGradientWidth);
    ASSERT_EQ(window->displayImage.levels, image::kDeepLevels);
  }
  void DragMiddle() {
    const QPoint press = ClientOf(kGradientWidth / 2, kGradientHeight / 2);
    RightDrag(press, press + QPoint(4, 2));
  }
  std::string Save(const std::string& name) {
    const std::string out = scratch + "/" + name;
    services.QueueDialogAnswer(out);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(out)) << name;
    return out;
  }
};

// The red samples of a 16-bit PNG read back, row by row; empty when it is not of 16 bits.
std::vector<uint16_t> RedOf16BitPng(const std::string& path, int& width, int& height) {
  const QImage saved(QString::fromStdString(path));
  width = saved.width();
  height = saved.height();
  if (saved.depth() != 64) return {};
  std::vector<uint16_t> red;
  for (int y = 0; y < saved.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgba64*>(saved.constScanLine(y));
    for (int x = 0; x < saved.width(); ++x) red.push_back(row[x].red());
  }
  return red;
}

class DeepFinalize : public Deep, public ::testing::WithParamInterface<int> {};

// The gradient through a drag, Finalize and a PNG save keeps its 16-bit levels: at least 60000
// distinct red levels in the file (8 bits would leave at most 256), the pixels the finalize did
// not write exactly as loaded, and those it wrote on levels of their own, not on bytes.
TEST_P(DeepFinalize, GradientKeepsItsLevelsThroughDragFinalizeAndPngSave) {
  window->settings.finalizeFilter = GetParam();
  window->BuildFinalizeBank();
  LoadGradient();
  DragMiddle();
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  int width = 0, height = 0;
  const std::vector<uint16_t> red = RedOf16BitPng(Save("out.png"), width, height);
  ASSERT_EQ(width, kGradientWidth);
  ASSERT_EQ(red.size(), size_t(kGradientWidth) * kGradientHeight) << "the PNG holds 16 bits a sample";
  EXPECT_GE(std::set<uint16_t>(red.begin(), red.end()).size(), 60000u);
  int unchanged = 0, rewritten = 0, onBytes = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t now = red[size_t(y) * size_t(width) + size_t(x)];
      if (now == GradientRed(x, y)) {
        ++unchanged;
      } else {
        ++rewritten;
        onBytes += now % 257 == 0;
      }
    }
  EXPECT_GT(rewritten, 100);
  EXPECT_GT(unchanged, width * height / 2);
  EXPECT_LT(onBytes, rewritten / 20) << "the finalize stored 16-bit levels, not bytes";
}

INSTANTIATE_TEST_SUITE_P(BothFilters, DeepFinalize, ::testing::Values(deform::kSharpeningFilter, deform::kSmoothFilter),
                         [](const auto& info) { return std::string(info.param == deform::kSmoothFilter ? "Smooth" : "Sharpening"); });

// The finalized samples are whole 16-bit levels in the planes, as the finalize's rule says.
TEST_F(Deep, FinalizeStoresWholeSixteenBitLevels) {
  LoadGradient();
  DragMiddle();
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  const image::CImageRecord& result = window->displayImage;
  int notWhole = 0;
  for (int x = 0; x < result.width; ++x)
    for (int y = 0; y < result.height; ++y)
      for (float** plane : {result.red.data, result.green.data, result.blue.data}) {
        const double level = double(plane[x][y]) * 257.0;
        notWhole += std::abs(level - std::nearbyint(level)) > 0.01;
      }
  EXPECT_EQ(notWhole, 0);
}

// Undo after a drag gives back the exact samples, kept two bytes a sample.
TEST_F(Deep, UndoAfterADragGivesBackTheExactSamples) {
  LoadGradient();
  const Snapshot loaded(window->displayImage);
  DragMiddle();
  ASSERT_FALSE(SamePicture(loaded.picture, window->displayImage));
  const image::CKeptRegion& kept = window->undoImage.kept;
  const image::PixelBox box = kept.Box();
  ASSERT_FALSE(box.Empty());
  const size_t samples = size_t(box.right - box.left + 1) * size_t(box.bottom - box.top + 1) * 3;
  EXPECT_EQ(kept.Bytes(), samples * sizeof(uint16_t));
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(loaded.picture, window->displayImage));
}

// PNG and TIFF keep the 16 bits and say nothing of it; JPEG and BMP write 8 and say so at
// the first such save; a picture of 8 bits is saved with 8 in PNG too.
TEST_F(Deep, SavedDepthAndTheNoticeFollowTheFormat) {
  const auto depthOf = [](const std::string& path) {
    image::DecodedImage decoded;
    image::DecodeLimits limits;
    if (image::DecodeImageFile(path.c_str(), limits, decoded) != image::DecodeStatus::kDecoded) return 0;
    return decoded.deep.empty() ? 8 : 16;
  };
  LoadGradient();
  DragMiddle();
  Command(ID_FINALIZE);
  const struct {
    const char* name;
    int depth;
    bool notice;
  } saves[] = {{"a.png", 16, false}, {"b.tif", 16, false}, {"c.jpg", 8, true}, {"d.bmp", 8, false}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.name);
    const std::string out = Save(save.name);
    EXPECT_EQ(depthOf(out), save.depth);
    const std::string pane = window->statusBar.GetPaneText(kPathPane);
    EXPECT_EQ(pane.find(kEightBitNotice) != std::string::npos, save.notice) << pane;
  }
  // The TIFF holds the same samples as the PNG.
  image::DecodedImage png, tiff;
  image::DecodeLimits limits;
  ASSERT_EQ(image::DecodeImageFile((scratch + "/a.png").c_str(), limits, png), image::DecodeStatus::kDecoded);
  ASSERT_EQ(image::DecodeImageFile((scratch + "/b.tif").c_str(), limits, tiff), image::DecodeStatus::kDecoded);
  EXPECT_TRUE(png.deep == tiff.deep);

  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  Command(ID_FINALIZE);
  const std::string out = Save("eight.png");
  EXPECT_EQ(QImage(QString::fromStdString(out)).depth(), 32);
  EXPECT_EQ(depthOf(out), 8);
}

}  // namespace
}  // namespace editortest
