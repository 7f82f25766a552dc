// Reading image files into a raster and writing it back: formats, orientation, the file
// dialogs' side effects, damaged files and failed saves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "image/RasterImage.h"
#include "platform/DrawContext.h"
#include "platform/Services.h"
#include "platform/testing/RecordingServices.h"

namespace {

using fixtures::CTempDir;
using fixtures::DevilLayout;
using fixtures::LargestDifference;
using fixtures::Pattern;
using fixtures::RasterPixel;
using fixtures::ReadFile;
using fixtures::TestImage;
using fixtures::WriteFile;

// Puts the process back in the directory it started in; the Open and Save dialogs move it.
class CKeepCurrentDirectory {
 public:
  // Captures the working directory when the fixture is built. Because ImageFilesTest holds one of
  // these as a member, its destructor puts the directory back after every test, so the moves made
  // by dialog loads and by the chdir in PathReachesTheDecoderAsPlainText never reach the next
  // test.
  CKeepCurrentDirectory() : saved(platform::CurrentDirectory()) {}
  ~CKeepCurrentDirectory() { platform::SetCurrentDirectory(saved); }

 private:
  std::string saved;
};

class ImageFilesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so surfaceBitmap and surface exist before window takes
  // the surface's address. Moving window above them would hand it a reference to an object not yet
  // built.
  ImageFilesTest() : window(&surface) {}

  // The raster's pixel bytes with its size, to tell whether a failed call touched it.
  static std::string Snapshot(const image::CRasterImage& raster) {
    // A raster with no bitmap gives a fixed text, so a snapshot can be compared even before
    // anything has loaded.
    if (!raster.valid) return "no bitmap";
    // Takes RowLength() * height bytes, row padding included, so any changed byte or size makes
    // snapshots differ. An 8×6 raster has 24-byte rows, which gives 144 bytes after the "8x6:"
    // prefix.
    return std::to_string(raster.width) + "x" + std::to_string(raster.height) + ":" +
           std::string(reinterpret_cast<const char*>(raster.Pixels()), size_t(raster.RowLength() * raster.height));
  }

  // A 1×1, 24-bit bitmap that exists only so the drawing context has something to draw into.
  std::unique_ptr<platform::CDib> surfaceBitmap = platform::CDib::Create(platform::MakeHeader24(1, 1));
  platform::CDib& surface = *surfaceBitmap;
  platform::CDrawContext window;
  platform::CRecordingServices services;
  CKeepCurrentDirectory keepDirectory;
  CTempDir folder;
  image::CRasterImage raster;
};

// One readable format. If handMade is set, it builds the file's bytes from the picture; otherwise
// DevIL writes the file. picture makes the test image of a given width and height, and tolerance
// bounds what LargestDifference may report: 12 for the lossy JPEG cases, 0 for the rest.
struct ReadableCase {
  const char* name;
  const char* extension;
  std::string (*handMade)(const TestImage&);  // or nullptr: DevIL writes the file
  TestImage (*picture)(int, int);
  int tolerance;
};

TEST_F(ImageFilesTest, EveryOfferedFormatLoadsAsUprightBlueGreenRedRows) {
  const ReadableCase cases[] = {
      {"hand-made BMP", "bmp", fixtures::BmpBytes, Pattern, 0},
      {"DevIL BMP", "bmp", nullptr, Pattern, 0},
      {"JPG", "jpg", nullptr, fixtures::Smooth, 12},
      {"JPEG", "jpeg", nullptr, fixtures::Smooth, 12},
      {"GIF", "gif", fixtures::GifBytes, Pattern, 0},
      {"ICO", "ico", fixtures::IcoBytes, Pattern, 0},
      {"PNG", "png", nullptr, Pattern, 0},
      {"TIF", "tif", nullptr, Pattern, 0},
  };
  for (const ReadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TestImage picture = c.picture(8, 6);
    const std::string path = folder / (std::string("picture.") + c.extension);
    // Hand-made bytes are written as they are, so the test covers files that DevIL itself would
    // not produce.
    if (c.handMade) {
      WriteFile(path, c.handMade(picture));
    } else {
      ASSERT_TRUE(fixtures::SaveWithDevil(path, picture));
    }
    ASSERT_TRUE(raster.LoadFile(path.c_str(), &window));
    EXPECT_EQ(raster.width, 8);
    EXPECT_EQ(raster.height, 6);
    EXPECT_EQ(raster.description.header.bitCount, 24);
    // A positive header height marks bottom-up storage, so the first stored row is the picture's
    // bottom row; the top-left check below relies on this.
    EXPECT_GT(raster.description.header.height, 0);  // bottom-up
    EXPECT_LE(LargestDifference(raster, picture), c.tolerance);
    // The top-left pixel is the first one of the last stored row.
    const uint8_t* lastRow = raster.Pixels() + 5 * raster.RowLength();
    const fixtures::Rgb topLeft = picture.At(0, 0);
    // Each stored pixel is ordered blue, green, red, so byte 0 is checked against b and byte 2
    // against r.
    EXPECT_NEAR(lastRow[0], topLeft.b, c.tolerance);
    EXPECT_NEAR(lastRow[1], topLeft.g, c.tolerance);
    EXPECT_NEAR(lastRow[2], topLeft.r, c.tolerance);
  }
}

TEST_F(ImageFilesTest, GreyPaletteDeepAndTransparentPngsArriveAsColour) {
  struct Case {
    const char* name;
    DevilLayout layout;
    bool grey;
  };
  const Case cases[] = {
      {"grey", DevilLayout::kGrey, true},        {"palette", DevilLayout::kPalette, false},
      {"16 bits", DevilLayout::kRgb16, false},   {"alpha", DevilLayout::kAlpha, false},
      {"interlaced", DevilLayout::kInterlaced, false},
  };
  const TestImage picture = Pattern(8, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string(c.name) + ".png");
    ASSERT_TRUE(fixtures::SaveWithDevil(path, picture, c.layout));
    ASSERT_TRUE(raster.LoadFile(path.c_str(), &window));
    TestImage expected = picture;
    // A grey PNG is expected to load as each pattern pixel's green value repeated in all three
    // channels, and it must match exactly. Every other layout must match the colour pattern as it
    // is.
    if (c.grey) {
      for (fixtures::Rgb& p : expected.pixels) p = {p.g, p.g, p.g};
    }
    EXPECT_EQ(raster.description.header.bitCount, 24);
    EXPECT_EQ(LargestDifference(raster, expected), 0);
  }
}

// One pixel is 3 bytes, and each row is padded up to 4 bytes. Both RowLength() and the
// description's widthBytes must report that padded length.
TEST_F(ImageFilesTest, OnePixelWideImageHasRowsOfFourBytes) {
  const TestImage column = Pattern(1, 3);
  const std::string path = folder / "column.png";
  ASSERT_TRUE(fixtures::SaveWithDevil(path, column));
  ASSERT_TRUE(raster.LoadFile(path.c_str(), &window));
  EXPECT_EQ(raster.RowLength(), 4);
  EXPECT_EQ(raster.description.widthBytes, 4);
  EXPECT_EQ(LargestDifference(raster, column), 0);
  // Byte 3 of each 4-byte row is padding and must be zero rather than whatever the buffer held.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(raster.Pixels()[row * 4 + 3], 0) << "padding of row " << row;
}

TEST_F(ImageFilesTest, SavedFilesLoadBackAsTheyWereWritten) {
  struct Case {
    const char* extension;
    const char* signature;
    TestImage (*picture)(int, int);
    int tolerance;
  };
  const Case cases[] = {{"bmp", "BM", Pattern, 0},
                        {"png", "\x89PNG", Pattern, 0},
                        {"jpg", "\xff\xd8\xff", fixtures::Smooth, 12},
                        {"jpeg", "\xff\xd8\xff", fixtures::Smooth, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // Odd width, so the rows carry padding that must not reach the file.
    const TestImage picture = c.picture(7, 5);
    const std::string source = folder / "source.bmp";
    WriteFile(source, fixtures::BmpBytes(picture));
    ASSERT_TRUE(raster.LoadFile(source.c_str(), &window));
    const std::string path = folder / (std::string("saved.") + c.extension);
    // The 80 is the quality argument, which JpegQualityComesFromTheCaller shows reaching the JPEG
    // encoder.
    ASSERT_TRUE(raster.SaveFile(path.c_str(), 80));
    // rfind with position 0 returns 0 only when the file begins with the signature, so the format
    // must follow from the extension given.
    EXPECT_EQ(ReadFile(path).rfind(c.signature, 0), 0u) << "the extension picks the format";
    image::CRasterImage reloaded;
    ASSERT_TRUE(reloaded.LoadFile(path.c_str(), &window));
    EXPECT_LE(LargestDifference(reloaded, picture), c.tolerance);
  }
}

TEST_F(ImageFilesTest, JpegQualityComesFromTheCaller) {
  WriteFile(folder / "source.bmp", fixtures::BmpBytes(Pattern(32, 32)));
  ASSERT_TRUE(raster.LoadFile((folder / "source.bmp").c_str(), &window));
  ASSERT_TRUE(raster.SaveFile((folder / "low.jpg").c_str(), 10));
  ASSERT_TRUE(raster.SaveFile((folder / "high.jpg").c_str(), 95));
  // With the same 32×32 source, quality 10 must give a smaller file than quality 95.
  EXPECT_LT(ReadFile(folder / "low.jpg").size(), ReadFile(folder / "high.jpg").size());
}

// With no bitmap, an empty name must fail before any Open or Save dialog is shown. A real name
// must fail without creating a file.
TEST_F(ImageFilesTest, SaveWithoutBitmapFailsWithoutDialog) {
  EXPECT_FALSE(raster.SaveFile("", 80));
  EXPECT_FALSE(raster.SaveFile((folder / "nothing.bmp").c_str(), 80));
  EXPECT_TRUE(services.dialogs.empty());
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(ImageFilesTest, DialogLoadRemembersTheFolderAndMovesThere) {
  std::filesystem::create_directories(folder / "pics");
  const std::string pics = folder / "pics";
  const std::string cat = pics + "/cat.jpg";
  ASSERT_TRUE(fixtures::SaveWithDevil(cat, Pattern(8, 6)));
  // Recorded before any dialog, so the test can check that the Open dialog starts in the raster's
  // own directory.
  const std::string startDirectory = raster.directory.text;

  // The queued answer is what the recording services return to the next dialog. Each dialog's
  // request is appended to services.dialogs.
  services.QueueDialogAnswer(cat);
  ASSERT_TRUE(raster.LoadFile("", &window));
  ASSERT_EQ(services.dialogs.size(), 1u);
  const platform::FileDialogRequest& open = services.dialogs[0];
  EXPECT_TRUE(open.open);
  EXPECT_EQ(open.defaultExtension, "bmp");
  EXPECT_EQ(open.filter, image::kOpenFilter);
  EXPECT_EQ(open.initialDirectory, startDirectory);
  EXPECT_EQ(raster.width, 8);
  EXPECT_STREQ(raster.directory.text, pics.c_str());
  EXPECT_STREQ(raster.fileName.text, cat.c_str());
  // The load moves the process into the chosen file's folder; keepDirectory undoes this when the
  // test ends.
  EXPECT_EQ(platform::CurrentDirectory(), pics);
  ASSERT_EQ(raster.chosenFiles.count, 1);
  EXPECT_STREQ(raster.chosenFiles[0].text, cat.c_str());

  // The next Save dialog opens there and offers the name without its extension.
  EXPECT_FALSE(raster.SaveFile("", 80));
  ASSERT_EQ(services.dialogs.size(), 2u);
  const platform::FileDialogRequest& save = services.dialogs[1];
  EXPECT_FALSE(save.open);
  EXPECT_EQ(save.filter, image::kSaveFilter);
  EXPECT_EQ(save.defaultExtension, "bmp");
  EXPECT_EQ(save.initialDirectory, pics);
  // The suggested name is the loaded path without its extension: pics + "/cat.jpg" becomes pics +
  // "/cat".
  EXPECT_EQ(save.initialFileName, pics + "/cat");
}

TEST_F(ImageFilesTest, CancelledOpenLeavesRasterAndNamesAsTheyWere) {
  const std::string first = folder / "first.png";
  ASSERT_TRUE(fixtures::SaveWithDevil(first, Pattern(8, 6)));
  services.QueueDialogAnswer(first);
  ASSERT_TRUE(raster.LoadFile("", &window));
  const std::string before = Snapshot(raster);

  services.QueueDialogAnswer(std::nullopt);
  // A nullopt answer stands for Cancel. The pixels, folder and file name must stay as the first
  // load left them, while chosenFiles is emptied to count 0 and a null head.
  EXPECT_FALSE(raster.LoadFile("", &window));
  EXPECT_EQ(Snapshot(raster), before);
  EXPECT_STREQ(raster.directory.text, folder.path.c_str());
  EXPECT_STREQ(raster.fileName.text, first.c_str());
  EXPECT_EQ(raster.chosenFiles.count, 0);
  EXPECT_EQ(raster.chosenFiles.head, nullptr);
}

TEST_F(ImageFilesTest, CancelledSaveKeepsFolderButNameLosesItsExtension) {
  const std::string first = folder / "first.png";
  ASSERT_TRUE(fixtures::SaveWithDevil(first, Pattern(8, 6)));
  services.QueueDialogAnswer(first);
  ASSERT_TRUE(raster.LoadFile("", &window));

  services.QueueDialogAnswer(std::nullopt);
  EXPECT_FALSE(raster.SaveFile("", 80));
  EXPECT_STREQ(raster.directory.text, folder.path.c_str());
  // Even when the Save dialog is cancelled, the remembered name loses its extension (first.png
  // becomes first), and no file is written.
  EXPECT_STREQ(raster.fileName.text, (folder / "first").c_str());
  EXPECT_EQ(raster.chosenFiles.count, 0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"first.png"});
}

// The filter chosen in the Save dialog decides the format of a name typed without extension;
// a typed extension wins over the filter.
TEST_F(ImageFilesTest, NameTypedWithoutExtensionTakesTheChosenFiltersFormat) {
  const TestImage picture = Pattern(8, 6);
  WriteFile(folder / "source.png.bmp", fixtures::BmpBytes(picture));
  ASSERT_TRUE(raster.LoadFile((folder / "source.png.bmp").c_str(), &window));
  const struct {
    std::string typed;
    // The filter index the dialog reports back, counted from 0 in the order the Save dialog lists
    // its filters.
    size_t filter;  // 0 BMP, 1 JPG, 2 PNG, as the Save dialog lists them
    std::string saved;
    std::string magic;
  } cases[] = {
      {"typed", 0, "typed.bmp", "BM"},
      {"photo", 1, "photo.jpg", "\xFF\xD8\xFF"},
      {"drawing", 2, "drawing.png", "\x89PNG"},
      {"kept.png", 1, "kept.png", "\x89PNG"},
  };
  for (const auto& c : cases) {
    // The typed name is returned together with the chosen filter. For "kept.png" the typed
    // extension overrides filter 1, so the file is written as PNG.
    services.QueueDialogAnswer(folder / c.typed, c.filter);
    ASSERT_TRUE(raster.SaveFile("", 80)) << c.typed;
    const std::string saved = folder / c.saved;
    EXPECT_STREQ(raster.fileName.text, saved.c_str()) << c.typed;
    EXPECT_EQ(ReadFile(saved).rfind(c.magic, 0), 0u) << c.typed;
    image::CRasterImage reloaded;
    ASSERT_TRUE(reloaded.LoadFile(saved.c_str(), &window)) << c.typed;
    // JPEG output is lossy, so filter-1 cases skip the pixel check. That includes "kept.png", even
    // though it is saved as PNG.
    if (c.filter != 1) {
      EXPECT_EQ(LargestDifference(reloaded, picture), 0) << c.typed;
    }
  }
  // One filter index per answered Save dialog, in the order the four saves happened.
  EXPECT_EQ(services.chosenFilters, (std::vector<size_t>{0, 1, 2, 1}));
}

TEST_F(ImageFilesTest, PathReachesTheDecoderAsPlainText) {
  // Quotes, a command substitution and a leading dash mean nothing to a file name.
  const std::string name = "-x 'it''s' \"$(touch pwned)\"; `id` *.png";
  const TestImage picture = Pattern(5, 4);
  ASSERT_TRUE(fixtures::SaveWithDevil(folder / name, picture));
  // The name is relative, so the load only finds the file once the process is inside the folder.
  ASSERT_TRUE(::chdir(folder.path.c_str()) == 0);
  ASSERT_TRUE(raster.LoadFile(name.c_str(), &window));
  EXPECT_EQ(LargestDifference(raster, picture), 0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
}

TEST_F(ImageFilesTest, UnreadableFilesLeaveTheShownImageAsItWas) {
  const TestImage picture = Pattern(8, 6);
  const std::string shown = folder / "shown.bmp";
  WriteFile(shown, fixtures::BmpBytes(picture));
  ASSERT_TRUE(raster.LoadFile(shown.c_str(), &window));
  const std::string before = Snapshot(raster);

  std::string truncatedBmp = fixtures::BmpBytes(Pattern(16, 16));
  // Halving a 16×16 BMP keeps its header but cuts off pixels the header announces.
  truncatedBmp.resize(truncatedBmp.size() / 2);
  // Each failure leaves its cause on the raster, for the message.
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"noise.png", "this is not an image at all", "The file is not an image file."},
      {"empty.jpg", "", "The file is not an image file."},
      {"picture.jxl", "\xff\x0a\xfa\x7f", "JXL images are in a format this program cannot read."},
      {"half.bmp", truncatedBmp, "The file is damaged: it ends before the pixels its header announces."},
      {"hangs.png", fixtures::HangingPng(folder / "scratch.png"),
       "Reading the file took longer than 1 second, so it was stopped."},
  };
  // The one-second limit lets the hanging PNG end quickly, and its message quotes that same
  // second.
  raster.decodeLimits.timeoutMs = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    EXPECT_FALSE(raster.LoadFile((folder / c.name).c_str(), &window));
    // No failure may touch the shown picture; only raster.problem changes, and it tells which
    // failure happened.
    EXPECT_EQ(Snapshot(raster), before);
    EXPECT_EQ(raster.problem, c.problem);
  }
  EXPECT_FALSE(raster.LoadFile((folder / "missing.png").c_str(), &window));
  EXPECT_EQ(Snapshot(raster), before);
  EXPECT_EQ(raster.problem, "The file does not exist.");
  EXPECT_FALSE(raster.LoadFile((folder / "no folder/missing.png").c_str(), &window));
  EXPECT_EQ(raster.problem, "The folder does not exist.");
  // Root reads every file whatever its mode, so the refusal is only seen by other users.
  if (::geteuid() != 0) {
    WriteFile(folder / "locked.bmp", fixtures::BmpBytes(picture));
    ::chmod((folder / "locked.bmp").c_str(), 0);
    EXPECT_FALSE(raster.LoadFile((folder / "locked.bmp").c_str(), &window));
    EXPECT_EQ(raster.problem, "You have no permission to read this file.");
  }
  ASSERT_TRUE(raster.LoadFile(shown.c_str(), &window));
  // A successful load clears problem to an empty string.
  EXPECT_EQ(raster.problem, "");
}

TEST_F(ImageFilesTest, LoadWithoutWindowFailsAndKeepsTheRaster) {
  const std::string path = folder / "picture.bmp";
  WriteFile(path, fixtures::BmpBytes(Pattern(8, 6)));
  ASSERT_TRUE(raster.LoadFile(path.c_str(), &window));
  const std::string before = Snapshot(raster);
  // A null window makes the load fail, and the raster already shown must survive unchanged.
  EXPECT_FALSE(raster.LoadFile(path.c_str(), nullptr));
  EXPECT_EQ(Snapshot(raster), before);
}

// Every failed-save test starts with a 64×48 raster loaded from shown.bmp.
class FailedSaveTest : public ImageFilesTest {
 protected:
  void SetUp() override {
    WriteFile(folder / "shown.bmp", fixtures::BmpBytes(Pattern(64, 48)));
    ASSERT_TRUE(raster.LoadFile((folder / "shown.bmp").c_str(), &window));
  }
};

TEST_F(FailedSaveTest, FormatDevilCannotWriteLeavesTheOldFile) {
  // GIF, ICO, an unknown extension and a bare name cannot be written. Each save must fail and
  // leave the earlier bytes under that name untouched.
  for (const char* name : {"old.gif", "old.ico", "old.unknown", "old"}) {
    SCOPED_TRACE(name);
    const std::string old = "the file that was there before";
    WriteFile(folder / name, old);
    EXPECT_FALSE(raster.SaveFile((folder / name).c_str(), 80));
    EXPECT_EQ(ReadFile(folder / name), old);
  }
  // The listing holds only the names the test created, so any temporary file left by a failed save
  // would show up here.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"old", "old.gif", "old.ico", "old.unknown", "shown.bmp"}))
      << "no temporary file is left behind";
}

TEST_F(FailedSaveTest, MissingFolderFails) {
  EXPECT_FALSE(raster.SaveFile((folder / "no such folder/picture.png").c_str(), 80));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"shown.bmp"});
}

TEST_F(FailedSaveTest, WriteThatRunsOutOfSpaceLeavesTheOldFile) {
  const std::string target = folder / "photo.png";
  ASSERT_TRUE(fixtures::SaveWithDevil(target, Pattern(8, 6)));
  const std::string old = ReadFile(target);
  // A file-size limit makes every write past 128 bytes fail as a full disk would.
  struct sigaction ignore = {}, previousAction = {};
  // Going past RLIMIT_FSIZE sends SIGXFSZ, which would end the test process. With the signal
  // ignored, the write simply fails instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  rlimit previousLimit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  rlimit small = previousLimit;
  // Only the soft limit is lowered, so the process can raise it back to its previous value
  // afterwards.
  small.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Both saves run while the limit is in force. A 64×48 BMP needs 48 rows of 192 bytes, far past
  // 128, so neither save can complete.
  const bool saved = raster.SaveFile(target.c_str(), 80);
  const bool savedBmp = raster.SaveFile((folder / "shown.bmp").c_str(), 80);
  ::setrlimit(RLIMIT_FSIZE, &previousLimit);
  ::sigaction(SIGXFSZ, &previousAction, nullptr);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(savedBmp);
  EXPECT_EQ(ReadFile(target), old);
  // The replaced BMP must still hold byte for byte what SetUp wrote.
  EXPECT_EQ(ReadFile(folder / "shown.bmp"), fixtures::BmpBytes(Pattern(64, 48)));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"photo.png", "shown.bmp"}));
}

// A TIFF that cannot be written says why and leaves the file it would have replaced.
TEST_F(FailedSaveTest, TiffThatCannotBeWrittenSaysWhyAndLeavesTheOldFile) {
  const std::string old = "the file that was there before";
  std::filesystem::create_directories(folder / "locked");
  WriteFile(folder / "locked/photo.tif", old);
  WriteFile(folder / "photo.tif", old);
  // A file-size limit makes every write past 128 bytes fail as a full disk would.
  struct sigaction ignore = {}, previousAction = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  rlimit previousLimit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  rlimit small = previousLimit;
  small.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool savedOnFullDisk = raster.SaveFile((folder / "photo.tif").c_str(), 80);
  ::setrlimit(RLIMIT_FSIZE, &previousLimit);
  ::sigaction(SIGXFSZ, &previousAction, nullptr);
  EXPECT_FALSE(savedOnFullDisk);
  // The failure caused by the file-size limit is reported to the user as a full disk.
  EXPECT_EQ(raster.problem, "The disk is full.");
  EXPECT_EQ(ReadFile(folder / "photo.tif"), old);

  EXPECT_FALSE(raster.SaveFile((folder / "no such folder/photo.tif").c_str(), 80));
  EXPECT_EQ(raster.problem, "The folder does not exist.");

  // The superuser writes in any folder, so the locked folder stops only others.
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  const bool savedInLockedFolder = raster.SaveFile((folder / "locked/photo.tif").c_str(), 80);
  ::chmod((folder / "locked").c_str(), 0755);
  // The superuser writes into the 0555 folder anyway, so only other users can check the refusal.
  if (::geteuid() != 0) {
    EXPECT_FALSE(savedInLockedFolder);
    EXPECT_EQ(raster.problem, "You have no permission to write in this folder.");
    EXPECT_EQ(ReadFile(folder / "locked/photo.tif"), old);
  }
  // The old TIFF files keep their names and no temporary file remains in the top folder.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"locked", "photo.tif", "shown.bmp"}))
      << "no temporary file is left behind";
}

TEST_F(FailedSaveTest, ReplacedFileKeepsItsPermissions) {
  const std::string target = folder / "private.png";
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(raster.SaveFile(target.c_str(), 80));
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // Replacing a file keeps its 0640 mode rather than giving the new file a fresh mode.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const mode_t previousMask = ::umask(027);
  const bool savedNew = raster.SaveFile((folder / "new.png").c_str(), 80);
  ::umask(previousMask);
  ASSERT_TRUE(savedNew);
  ASSERT_EQ(::stat((folder / "new.png").c_str(), &info), 0);
  // 0640 is 0666 with the umask's 027 bits cleared.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "a new file follows the umask";
}

TEST_F(FailedSaveTest, SaveThroughSymbolicLinkWritesTheFileItNames) {
  std::filesystem::create_directories(folder / "real");
  WriteFile(folder / "real/picture.png", "old");
  // A relative link target is resolved from the link's own folder, so this link names
  // folder/real/picture.png.
  std::filesystem::create_symlink("real/picture.png", folder / "link.png");
  ASSERT_TRUE(raster.SaveFile((folder / "link.png").c_str(), 80));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
  image::CRasterImage reloaded;
  ASSERT_TRUE(reloaded.LoadFile((folder / "real/picture.png").c_str(), &window));
  // Saving through the link leaves the link in place and writes the 64×48 picture exactly into the
  // file it names.
  EXPECT_EQ(LargestDifference(reloaded, Pattern(64, 48)), 0);
}

}  // namespace
