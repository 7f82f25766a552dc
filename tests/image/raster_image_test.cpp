/*
 * These tests check CRasterImage against a fixture that holds recording platform services, an 8 by
 * 6 24-bit CDib wrapped in a draw context to make rasters with, and a scratch directory. A new
 * raster takes the process's current directory as its directory. CreateBitmap builds a padded,
 * bottom-up 24-bit bitmap selected into its own context; it keeps the pixels when the size is
 * unchanged, clears them when the size changes, and on a refusal leaves the present bitmap.
 * AdoptBitmap takes over a given CDib, and ReleaseBitmap clears every field. ChooseFile sends its
 * state to the recorded file dialog and, on an answer, updates the chosen list, the directory, the
 * file name and the process's current directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/RasterImage.h"
#include "platform/Services.h"
#include "platform/testing/RecordingServices.h"

namespace image {
namespace {

namespace fs = std::filesystem;

// A window's context to make rasters with, and a fresh scratch directory; the process's current
// directory is put back afterwards since ChooseFile moves it.
class RasterImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so after the call pattern holds the path of
    // the new directory.
    std::string pattern = (fs::temp_directory_path() / "meshmorph-raster-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    // Saved so that TearDown can undo the directory changes made by SetCurrentDirectory and
    // ChooseFile.
    startDirectory = platform::CurrentDirectory();
  }
  void TearDown() override {
    // The directory is restored before scratch is removed, since the current directory may lie
    // inside scratch; the error_code overload keeps remove_all from throwing.
    platform::SetCurrentDirectory(startDirectory);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }

  static bool AllZero(const CRasterImage& raster) {
    // The byte count is height rows of RowLength bytes, padding included, so a 5 by 2 raster
    // checks 2 * 16 = 32 bytes.
    const size_t bytes = size_t(raster.height) * size_t(raster.RowLength());
    for (size_t i = 0; i < bytes; ++i)
      if (raster.Pixels()[i] != 0) return false;
    return true;
  }

  platform::CRecordingServices services;
  // Members are built in declaration order, so surface exists before window takes its pointer.
  std::unique_ptr<platform::CDib> surface = platform::CDib::Create(platform::MakeHeader24(8, 6));
  platform::CDrawContext window{surface.get()};
  fs::path scratch;
  std::string startDirectory;
};

TEST_F(RasterImageTest, NewRasterHasNoBitmapAndStartsInTheCurrentDirectory) {
  ASSERT_TRUE(platform::SetCurrentDirectory(scratch.string()));
  CRasterImage raster;
  EXPECT_FALSE(raster.valid);
  EXPECT_EQ(raster.bitmap, nullptr);
  EXPECT_EQ(raster.dc, nullptr);
  EXPECT_EQ(raster.width, 0);
  EXPECT_EQ(raster.height, 0);
  EXPECT_EQ(raster.Pixels(), nullptr);
  EXPECT_STREQ(raster.directory.text, platform::CurrentDirectory().c_str());
  EXPECT_EQ(raster.fileName.text, nullptr);
  EXPECT_EQ(raster.chosenFiles.count, 0);
}

TEST_F(RasterImageTest, CurrentDirectoryLongerThan400CharactersIsKeptWhole) {
  fs::path deep = scratch;
  // Five levels of 100 characters each, plus the scratch path and the separators, give a path of
  // more than 500 characters.
  for (int level = 0; level < 5; ++level) deep /= std::string(100, char('a' + level));
  fs::create_directories(deep);
  ASSERT_TRUE(platform::SetCurrentDirectory(deep.string()));
  const std::string current = platform::CurrentDirectory();
  ASSERT_GT(current.size(), 500u);
  CRasterImage raster;
  EXPECT_STREQ(raster.directory.text, current.c_str());
}

TEST_F(RasterImageTest, RootDirectoryStaysTheRoot) {
  ASSERT_TRUE(platform::SetCurrentDirectory("/"));
  CRasterImage raster;
  EXPECT_STREQ(raster.directory.text, "/");
}

TEST_F(RasterImageTest, CreateBitmapLaysOutPaddedBottomUpRows) {
  struct Case {
    int32_t width, height;
    int32_t rowLength;
  };
  // Row lengths are width * 3 rounded up to a multiple of 4: width 1 gives 3, rounded to 4; width
  // 5 gives 15, rounded to 16; width 8 gives 24 unchanged.
  const Case cases[] = {{1, 3, 4}, {4, 2, 12}, {5, 2, 16}, {2, 1, 8}, {3, 5, 12}, {8, 6, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
    CRasterImage raster;
    ASSERT_TRUE(raster.CreateBitmap(&window, c.width, c.height));
    EXPECT_TRUE(raster.valid);
    EXPECT_EQ(raster.width, c.width);
    EXPECT_EQ(raster.height, c.height);
    const platform::BitmapDescription& d = raster.description;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.widthBytes, c.rowLength);
    EXPECT_EQ(d.bitsPixel, 24);
    EXPECT_EQ(d.planes, 1);
    EXPECT_EQ(d.header.size, 40);
    EXPECT_EQ(d.header.width, c.width);
    EXPECT_EQ(d.header.height, c.height);  // positive: bottom-up
    EXPECT_EQ(d.header.planes, 1);
    EXPECT_EQ(d.header.bitCount, 24);
    EXPECT_EQ(d.header.compression, 0u);
    // For example, 3 by 5 gives 5 * 12 = 60 bytes.
    EXPECT_EQ(d.header.sizeImage, uint32_t(c.height * c.rowLength));
    ASSERT_NE(d.bits, nullptr);
    EXPECT_TRUE(AllZero(raster));
    // The bottom image row is stored first.
    EXPECT_EQ(raster.bitmap->Row(c.height - 1), d.bits);
    // Image row 0 is the last row stored: for 3 by 5 it starts (5 - 1) * 12 = 48 bytes past bits.
    EXPECT_EQ(raster.bitmap->Row(0), d.bits + (c.height - 1) * c.rowLength);
    ASSERT_NE(raster.dc, nullptr);
    EXPECT_EQ(raster.dc->Selected(), raster.bitmap.get());
    // previousObject holds whatever the new context had selected before the bitmap, and it is not
    // null here.
    EXPECT_NE(raster.previousObject, nullptr);
  }
}

TEST_F(RasterImageTest, CreateBitmapAtTheSameSizeKeepsThePixels) {
  CRasterImage raster;
  ASSERT_TRUE(raster.CreateBitmap(&window, 5, 3));
  // Five pixels need 15 bytes, padded to 16, times 3 rows: 48 bytes, so i + 1 never wraps past
  // 255.
  const size_t bytes = size_t(3 * raster.RowLength());
  for (size_t i = 0; i < bytes; ++i) raster.Pixels()[i] = uint8_t(i + 1);
  uint8_t* pixels = raster.Pixels();
  platform::CDrawContext* dc = raster.dc.get();

  // The same extents keep the very same buffer and context, not a copy of them.
  ASSERT_TRUE(raster.CreateBitmap(&window, 5, 3));
  EXPECT_EQ(raster.Pixels(), pixels);
  EXPECT_EQ(raster.dc.get(), dc);
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(raster.Pixels()[i], uint8_t(i + 1)) << "byte " << i;
}

TEST_F(RasterImageTest, CreateBitmapAtANewSizeIsAllZero) {
  struct Case {
    int32_t width, height;
  };
  // The cases change only the width, only the height, and then both to smaller values; the 0xAB
  // fill shows that each new bitmap starts cleared.
  for (const Case c : {Case{6, 3}, Case{5, 4}, Case{2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
    CRasterImage raster;
    ASSERT_TRUE(raster.CreateBitmap(&window, 5, 3));
    std::memset(raster.Pixels(), 0xAB, size_t(3 * raster.RowLength()));
    ASSERT_TRUE(raster.CreateBitmap(&window, c.width, c.height));
    EXPECT_EQ(raster.width, c.width);
    EXPECT_EQ(raster.height, c.height);
    // The widths 6, 5 and 2 give 20, 16 and 8 bytes per row.
    EXPECT_EQ(raster.description.widthBytes, platform::RowLength24(c.width));
    EXPECT_TRUE(AllZero(raster));
  }
}

TEST_F(RasterImageTest, RefusedCreateBitmapLeavesThePresentBitmap) {
  struct Case {
    const char* name;
    bool context;
    int32_t width, height;
  };
  const Case cases[] = {
      {"width 0", true, 0, 3}, {"negative width", true, -4, 3}, {"height 0", true, 5, 0}, {"no context", false, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRasterImage raster;
    ASSERT_TRUE(raster.CreateBitmap(&window, 5, 3));
    raster.Pixels()[0] = 77;
    uint8_t* pixels = raster.Pixels();
    EXPECT_FALSE(raster.CreateBitmap(c.context ? &window : nullptr, c.width, c.height));
    EXPECT_TRUE(raster.valid);
    EXPECT_EQ(raster.width, 5);
    EXPECT_EQ(raster.height, 3);
    EXPECT_EQ(raster.Pixels(), pixels);
    EXPECT_EQ(raster.Pixels()[0], 77);
  }
  // A refusal on a raster without a bitmap leaves it without one.
  CRasterImage empty;
  EXPECT_FALSE(empty.CreateBitmap(&window, 0, 3));
  EXPECT_FALSE(empty.valid);
  EXPECT_EQ(empty.bitmap, nullptr);
}

TEST_F(RasterImageTest, AdoptBitmapTakesTheBitmapItselfAndRefusesNothingToTake) {
  CRasterImage raster;
  ASSERT_TRUE(raster.CreateBitmap(&window, 5, 3));
  auto taken = platform::CDib::Create(platform::MakeHeader24(7, 2));
  taken->Bits()[0] = 42;
  uint8_t* const pixels = taken->Bits();
  // The adopted bitmap replaces the 5 by 3 one, and its pixel pointer is the CDib's own, so its
  // bytes are not copied; 7 pixels take 21 bytes, padded to 24.
  ASSERT_TRUE(raster.AdoptBitmap(&window, std::move(taken)));
  EXPECT_TRUE(raster.valid);
  EXPECT_EQ(raster.width, 7);
  EXPECT_EQ(raster.height, 2);
  EXPECT_EQ(raster.Pixels(), pixels);
  EXPECT_EQ(raster.RowLength(), 24);
  EXPECT_EQ(raster.Pixels()[0], 42);
  EXPECT_NE(raster.dc, nullptr);

  EXPECT_FALSE(raster.AdoptBitmap(nullptr, platform::CDib::Create(platform::MakeHeader24(4, 4))));
  // Neither refusal disturbs the bitmap adopted above.
  EXPECT_FALSE(raster.AdoptBitmap(&window, nullptr));
  EXPECT_TRUE(raster.valid);
  EXPECT_EQ(raster.Pixels(), pixels);
  EXPECT_EQ(raster.width, 7);
}

TEST_F(RasterImageTest, ReleaseBitmapLeavesNothing) {
  CRasterImage raster;
  ASSERT_TRUE(raster.CreateBitmap(&window, 4, 2));
  raster.ReleaseBitmap();
  EXPECT_FALSE(raster.valid);
  EXPECT_EQ(raster.width, 0);
  EXPECT_EQ(raster.height, 0);
  EXPECT_EQ(raster.bitmap, nullptr);
  EXPECT_EQ(raster.dc, nullptr);
  EXPECT_EQ(raster.previousObject, nullptr);
  // The whole description goes back to zero, header included, and not only the bitmap pointer.
  const platform::BitmapDescription& d = raster.description;
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.widthBytes, 0);
  EXPECT_EQ(d.planes, 0);
  EXPECT_EQ(d.bitsPixel, 0);
  EXPECT_EQ(d.header.size, 0);
  EXPECT_EQ(d.header.width, 0);
  EXPECT_EQ(d.header.height, 0);
  EXPECT_EQ(d.header.bitCount, 0);
  EXPECT_EQ(d.header.sizeImage, 0u);
  EXPECT_EQ(d.bits, nullptr);

  raster.ReleaseBitmap();  // without a bitmap: harmless
  EXPECT_FALSE(raster.valid);
  // A released raster makes a new bitmap even at the old size.
  ASSERT_TRUE(raster.CreateBitmap(&window, 4, 2));
  EXPECT_TRUE(raster.valid);
}

TEST_F(RasterImageTest, ChooseFileAsksWithTheRasterState) {
  struct Case {
    bool open;
    const char* filter;
    const char* expectedFilter;
  };
  const Case cases[] = {
      {true, kOpenFilter,
       "All supported images|*.bmp;*.jpg;*.jpeg;*.jpe;*.gif;*.ico;*.png;*.tif;*.tiff;*.tga;*.pcx;*.psd;*.ppm;*.pgm;"
       "*.pbm;*.pnm;*.webp;*.heic;*.heif;*.avif|BMP;JPG;JPEG;GIF;ICO;PNG;TIF|*.bmp;*.jpg;*.jpeg;*.gif;*.ico;*.png;*.tif|"
       "All files|*||"},
      {false, kSaveFilter,
       "BMP files(*.bmp)|*.bmp|JPG files(*.jpg)|*.jpg|PNG files(*.png)|*.png|TIFF files(*.tif;*.tiff)|*.tif;*.tiff|"
       "WebP files(*.webp)|*.webp||"},
      {true, nullptr, "all files|*||"},
      {false, "", "all files|*||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.open ? "open " : "save ") << (c.filter ? c.filter : "(none)"));
    services.dialogs.clear();
    CRasterImage raster;
    raster.directory.Assign("/home/u/pics");
    raster.fileName.Assign("/home/u/pics/cat");
    // The request is recorded even though the dialog returns without a path.
    EXPECT_FALSE(raster.ChooseFile(c.open, kDefaultExtension, c.filter));  // nothing queued: cancelled
    ASSERT_EQ(services.dialogs.size(), 1u);
    const platform::FileDialogRequest& request = services.dialogs[0];
    EXPECT_EQ(request.open, c.open);
    EXPECT_EQ(request.filter, c.expectedFilter);
    // kDefaultExtension reaches the request as "bmp", without a dot.
    EXPECT_EQ(request.defaultExtension, "bmp");
    EXPECT_EQ(request.initialDirectory, "/home/u/pics");
    EXPECT_EQ(request.initialFileName, "/home/u/pics/cat");
    // The overwrite prompt is requested for opening as well as for saving.
    EXPECT_TRUE(request.overwritePrompt);
  }
}

TEST_F(RasterImageTest, ChooseFileRecordsTheChosenPath) {
  const fs::path pics = scratch / "pics";
  fs::create_directories(pics);
  const std::string chosen = (pics / "cat.jpg").string();
  services.QueueDialogAnswer(chosen);
  CRasterImage raster;
  // The chosen path is appended to chosenFiles; directory becomes its parent, fileName the full
  // path, and the process moves into that parent.
  ASSERT_TRUE(raster.ChooseFile(true, kDefaultExtension, kOpenFilter));
  ASSERT_EQ(raster.chosenFiles.count, 1);
  EXPECT_EQ(std::string(raster.chosenFiles[0].text), chosen);
  EXPECT_EQ(std::string(raster.directory.text), pics.string());
  EXPECT_EQ(std::string(raster.fileName.text), chosen);
  // Compared with the canonical path, because the temporary directory may sit behind a symbolic
  // link.
  EXPECT_EQ(platform::CurrentDirectory(), fs::canonical(pics).string());

  // The next dialog opens where this one ended.
  raster.ChooseFile(false, kDefaultExtension, kSaveFilter);
  ASSERT_EQ(services.dialogs.size(), 2u);
  EXPECT_EQ(services.dialogs[1].initialDirectory, pics.string());
  EXPECT_EQ(services.dialogs[1].initialFileName, chosen);
}

TEST_F(RasterImageTest, ChooseFileTypedWithoutExtensionGetsTheDefault) {
  services.QueueDialogAnswer((scratch / "drawing").string());
  CRasterImage raster;
  ASSERT_TRUE(raster.ChooseFile(false, kDefaultExtension, kSaveFilter));
  // A path typed without an extension gets ".bmp" appended.
  EXPECT_EQ(std::string(raster.fileName.text), (scratch / "drawing.bmp").string());
}

TEST_F(RasterImageTest, CancelledChooseFileChangesNothing) {
  ASSERT_TRUE(platform::SetCurrentDirectory(scratch.string()));
  CRasterImage raster;
  raster.directory.Assign("/home/u/pics");
  raster.fileName.Assign("/home/u/pics/cat.jpg");
  raster.chosenFiles.Append(CGrowString("/home/u/pics/cat.jpg"));
  // std::nullopt stands for a cancelled dialog.
  services.QueueDialogAnswer(std::nullopt);
  EXPECT_FALSE(raster.ChooseFile(true, kDefaultExtension, kOpenFilter));
  EXPECT_STREQ(raster.directory.text, "/home/u/pics");
  EXPECT_STREQ(raster.fileName.text, "/home/u/pics/cat.jpg");
  EXPECT_EQ(raster.chosenFiles.count, 1);
  // The current directory is unchanged as well.
  EXPECT_EQ(platform::CurrentDirectory(), fs::canonical(scratch).string());
}

TEST_F(RasterImageTest, ChooseFileDoesNotAppendAPathAlreadyHeldInOtherCase) {
  const fs::path pics = scratch / "Pics";
  fs::create_directories(pics);
  const std::string held = (pics / "Cat.JPG").string();
  // Only the case of the letters differs from held.
  const std::string typed = (scratch / "pics" / "cat.jpg").string();
  CRasterImage raster;
  raster.chosenFiles.Append(CGrowString(held.c_str()));
  services.QueueDialogAnswer(typed);
  ASSERT_TRUE(raster.ChooseFile(true, kDefaultExtension, kOpenFilter));
  ASSERT_EQ(raster.chosenFiles.count, 1);
  EXPECT_EQ(std::string(raster.chosenFiles[0].text), held);
  // The directory and the file name come from the last path in the list.
  EXPECT_EQ(std::string(raster.fileName.text), held);
  EXPECT_EQ(std::string(raster.directory.text), pics.string());
}

}  // namespace
}  // namespace image
