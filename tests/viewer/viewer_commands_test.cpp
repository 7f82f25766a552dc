// The viewer's commands: Load and Save with their failures, the zooms' edge cases, Exit, the
// cancel button and the centred notice.

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ViewerTestSupport.h"
#include "image/RasterImage.h"
#include "platform/qt/QtServices.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

class ViewerCommands : public ViewerTest {
 protected:
  bool ZoomButtonsEnabled() const {
    for (unsigned command : {viewer::ID_ZOOM_IN, viewer::ID_ZOOM_1X, viewer::ID_ZOOM_OUT}) {
      if (window->toolBar.GetButtonStyle(window->toolBar.CommandToIndex(command)) & platform::TBBS_DISABLED) return false;
    }
    return true;
  }
  // What the screen shows of the image at zoom 1, compared pixel by pixel.
  int WrongPixelsAtZoomOne(int width, int height) const {
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!(Screen(window->screenRect.left + x, window->screenRect.top + y) == PatternColour(x, y))) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(ViewerCommands, LoadShowsTheImageAtZoomOne) {
  EXPECT_FALSE(ZoomButtonsEnabled());
  LoadPattern(64, 48);
  EXPECT_TRUE(ZoomButtonsEnabled());
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);
  // Centred in the view.
  EXPECT_NEAR(window->screenRect.cx, window->viewArea.cx, 1.0);
  EXPECT_NEAR(window->screenRect.cy, window->viewArea.cy, 1.0);
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_TRUE(services.dialogs[0].open);
  EXPECT_EQ(services.dialogs[0].defaultExtension, "bmp");
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(ViewerCommands, LoadFromTheMenuReplacesTheImage) {
  LoadPattern(64, 48);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  const std::string second = scratch / "second.bmp";
  WriteBmp(second, 30, 20, [](int x, int y) { return Rgb{x, y, 200}; });
  services.QueueDialogAnswer(second);
  for (QAction* action : window->Frame()->menuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == "Load") action->trigger();
  }
  Settle();
  EXPECT_EQ(window->displayImage.width, 30);
  EXPECT_EQ(Pane(kPathPane), second);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_EQ(Screen(window->screenRect.left + 29, window->screenRect.top + 19), (Rgb{29, 19, 200}));
}

TEST_F(ViewerCommands, CancelledLoadChangesNothing) {
  LoadPattern(64, 48);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  services.QueueDialogAnswer(std::nullopt);
  Command(viewer::ID_FILE_LOAD);
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(Pane(kZoomPane), "zm:2");
  EXPECT_EQ(window->displayImage.width, 64);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.beeps.empty());
}

TEST_F(ViewerCommands, UnreadableFileIsNamedWithItsCauseAndThePictureStays) {
  LoadPattern(64, 48);
  std::string halfBmp;
  {
    const std::string whole = scratch / "whole.bmp";
    WriteBmp(whole, 16, 16, PatternColour);
    std::ifstream in(whole, std::ios::binary);
    halfBmp.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    halfBmp.resize(halfBmp.size() / 2);
  }
  // A BMP header 200000 pixels wide, without pixels.
  std::string wideBmp("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x40\x0d\x03\0\1\0\0\0\1\0\x18\0", 30);
  wideBmp.resize(54, '\0');
  struct Case {
    const char* name;
    std::string bytes;  // none: the file is not made
    std::string cause;
  };
  const Case cases[] = {
      {"broken.bmp", "this is not a picture", "The file is not an image file."},
      {"photo.heic", "....ftypheic", "The file is damaged: the decoder gave up on it."},
      {"half.bmp", halfBmp, "The file is damaged: it ends before the pixels its header announces."},
      {"wide.bmp", wideBmp,
       "The image is too large: this program reads at most 100000 pixels a side and 3.2 GB of pixels (a 30000 "
       "\u00d7 30000 photo)."},
      {"gone.bmp", "", "The file does not exist."},
      {"no folder/gone.bmp", "", "The folder does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch / c.name;
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    services.messages.clear();
    LoadFile(path);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "Could not read the image file\n" + path + "\n" + c.cause);
    EXPECT_EQ(window->displayImage.width, 64);
    EXPECT_EQ(Pane(kPathPane), lastPath);
  }
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);

  // The machine's memory, as the window counts what a loaded image costs it.
  services.messages.clear();
  window->displayImage.raster.decodeLimits.availableMemory = [] { return uint64_t(15) * 1000 * 1000; };
  const std::string large = scratch / "large.bmp";
  WriteBmp(large, 1000, 1000, PatternColour);
  LoadFile(large);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text,
            "Could not read the image file\n" + large + "\n1000 \u00d7 1000 pixels need about 30 MB; 15 MB are available.");
  EXPECT_EQ(window->displayImage.width, 64);

  // A helper that cannot be started is an installation problem.
  services.messages.clear();
  window->displayImage.raster.decodeLimits.helperPath = scratch / "no-helper";
  LoadFile(lastPath);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].text.find("the program is not installed completely."), std::string::npos);
}

// A picture that would take more than half the memory left (the decode helper counted) is
// opened only when the person says so; No leaves everything as it was and says nothing more.
TEST_F(ViewerCommands, APictureNeedingMoreThanHalfTheMemoryIsOpenedOnlyWhenThePersonSaysSo) {
  LoadPattern(64, 48);
  // 1000 x 1000 pixels: 18 bytes each in the window, 12 in the helper while it decodes.
  window->displayImage.raster.decodeLimits.availableMemory = [] { return uint64_t(50) * 1000 * 1000; };
  const std::string large = scratch / "large.bmp";
  WriteBmp(large, 1000, 1000, PatternColour);
  services.messages.clear();
  services.answerYes = false;
  LoadFile(large);
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0], "This picture needs about 30 MB; 50 MB are available. Open it anyway?");
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(window->displayImage.width, 64);
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);

  services.answerYes = true;
  LoadFile(large);
  EXPECT_EQ(services.questions.size(), 2u);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(window->displayImage.width, 1000);

  // With room to spare nothing is asked.
  window->displayImage.raster.decodeLimits.availableMemory = [] { return uint64_t(61) * 1000 * 1000; };
  LoadFile(large);
  EXPECT_EQ(services.questions.size(), 2u);
}

TEST_F(ViewerCommands, StalledDecodeKeepsTheWindowPaintingAndCancelEndsItAtOnce) {
  LoadPattern(64, 48);
  const std::string stalls = scratch / "stalls.png";
  std::ofstream(stalls) << "sleep\n";
  window->displayImage.raster.decodeLimits.helperPath =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/image_files_fake_decoder";
  const QPoint probe(window->screenRect.left + 3, window->screenRect.top + 3);
  const Rgb shown = Screen(probe.x(), probe.y());
  bool progressShown = false, cancelShown = false, repainted = false, loadRefused = false;
  std::chrono::steady_clock::time_point cancelledAt;
  const auto start = std::chrono::steady_clock::now();
  // What the real pump does inside a handler: Qt's events, then the window's messages.
  const auto DispatchAll = [] {
    while (platform::MessageQueue().DispatchOne()) {
    }
  };
  services.onPump = [&] {
    if (cancelledAt != std::chrono::steady_clock::time_point()) return;
    QCoreApplication::processEvents();
    DispatchAll();
    if (!progressShown) {
      progressShown = window->progressCtrl.IsVisible() && window->progressCtrl.Widget()->maximum() == 0;
      cancelShown = window->cancelButton.IsVisible();
      // A picture drawn over is painted again while the helper runs.
      uint8_t* drawnOver = const_cast<uint8_t*>(window->Surface()->Row(probe.y())) + probe.x() * 3;
      drawnOver[0] = 1;
      drawnOver[1] = 2;
      drawnOver[2] = 3;
      window->Invalidate(false);
      // A second Load is refused while the first one waits: no dialog opens.
      const size_t dialogs = services.dialogs.size();
      window->PostMessage(platform::WM_COMMAND, viewer::ID_FILE_LOAD);
      DispatchAll();
      loadRefused = services.dialogs.size() == dialogs;
      return;
    }
    repainted = repainted || Screen(probe.x(), probe.y()) == shown;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
      cancelledAt = std::chrono::steady_clock::now();
      QTest::mouseClick(window->cancelButton.Widget(), Qt::LeftButton);
      QCoreApplication::processEvents();
      DispatchAll();
    }
  };
  LoadFile(stalls);
  const auto returned = std::chrono::steady_clock::now();
  services.onPump = nullptr;
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(repainted);
  EXPECT_TRUE(loadRefused);
  ASSERT_NE(cancelledAt, std::chrono::steady_clock::time_point());
  EXPECT_LT(returned - cancelledAt, std::chrono::milliseconds(500));
  // Nothing is left running, nothing is said, and the picture and controls are as before.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_FALSE(window->progressCtrl.IsVisible());
  EXPECT_FALSE(window->cancelButton.IsVisible());
  EXPECT_EQ(Pane(kPathPane), lastPath);
  EXPECT_EQ(WrongPixelsAtZoomOne(64, 48), 0);
  // Commands work again.
  window->displayImage.raster.decodeLimits.helperPath.clear();
  LoadPattern(30, 20);
}

TEST_F(ViewerCommands, SaveWithoutAnImageSaysSo) {
  Command(viewer::ID_FILE_SAVE);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Nothing to save!");
  EXPECT_TRUE(services.dialogs.empty()) << "no file dialog";
}

TEST_F(ViewerCommands, SaveWhileMagnifiedWritesTheWholeImage) {
  LoadPattern(90, 70);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(Pane(kZoomPane), "zm:3");
  const std::string target = scratch / "saved";  // typed without extension: gets ".bmp"
  services.QueueDialogAnswer(target);
  Command(viewer::ID_FILE_SAVE);
  EXPECT_TRUE(services.messages.empty());
  // The file is drawn apart from the view, which stays as the user left it.
  EXPECT_EQ(Pane(kZoomPane), "zm:3");
  ASSERT_EQ(services.dialogs.size(), 2u);
  EXPECT_FALSE(services.dialogs[1].open);
  ASSERT_TRUE(std::filesystem::exists(target + ".bmp"));
  // Read back through the viewer itself: every pixel of the full-size image.
  LoadFile(target + ".bmp");
  ASSERT_EQ(window->displayImage.width, 90);
  ASSERT_EQ(window->displayImage.height, 70);
  EXPECT_EQ(WrongPixelsAtZoomOne(90, 70), 0);
}

TEST_F(ViewerCommands, SaveRunsBesideTheWindowAndSaysWhatItWrote) {
  LoadPattern(1600, 1200);
  const std::string target = scratch / "saved.png";
  services.QueueDialogAnswer(target);
  bool progressShown = false;
  int pumps = 0;
  services.onPump = [&] {
    ++pumps;
    progressShown = progressShown || window->progressCtrl.IsVisible();
    // Loading meanwhile would replace the picture being written: refused, no dialog opens.
    const size_t dialogs = services.dialogs.size();
    window->PostMessage(platform::WM_COMMAND, viewer::ID_FILE_LOAD);
    while (platform::MessageQueue().DispatchOne()) {
    }
    EXPECT_EQ(services.dialogs.size(), dialogs);
  };
  Command(viewer::ID_FILE_SAVE);
  services.onPump = nullptr;
  EXPECT_GT(pumps, 0) << "the window was not served while the file was written";
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(window->progressCtrl.IsVisible());
  EXPECT_TRUE(services.messages.empty());
  ASSERT_TRUE(std::filesystem::exists(target));
  const uint64_t size = std::filesystem::file_size(target);
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.1f kB", double(size) / 1e3);
  ASSERT_LT(size, 1000u * 1000u);  // the pattern compresses well
  EXPECT_EQ(Pane(kPathPane), "saved " + target + " (" + amount + ")");
}

// The quality chosen with File/JPEG Quality drives the saves: JPEG files and lossy WebP grow
// and come closer to the picture with it, and a WebP at 100 is lossless, exact to the sample.
TEST_F(ViewerCommands, TheChosenJpegQualityDrivesJpegAndWebpSaves) {
  LoadPattern(64, 48);
  image::CImageRecord original(true, 0, 0);
  image::CopyRecord(original, window->displayImage);
  // Saves the shown picture at the quality as the name says; the file's size, its bytes and
  // how many samples the file gives back unlike the picture's.
  struct Saved {
    uint64_t size = 0;
    std::string bytes;
    long wrong = 0;
  };
  const auto save = [&](int quality, const std::string& name) {
    Saved saved;
    services.numberAnswers.push_back(quality);
    Command(viewer::ID_JPEG_QUALITY);
    EXPECT_EQ(window->jpegQuality, quality);
    const std::string target = scratch / name;
    services.QueueDialogAnswer(target);
    Command(viewer::ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(target)) << name;
    saved.size = std::filesystem::file_size(target);
    std::ifstream in(target, std::ios::binary);
    saved.bytes.assign(std::istreambuf_iterator<char>(in), {});
    const QImage back(QString::fromStdString(target));
    if (back.isNull()) {
      saved.wrong = -1;
      return saved;
    }
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 48; ++y) {
        const QColor c = back.pixelColor(x, y);
        saved.wrong += c.red() != int(original.red.data[x][y]);
        saved.wrong += c.green() != int(original.green.data[x][y]);
        saved.wrong += c.blue() != int(original.blue.data[x][y]);
      }
    return saved;
  };
  EXPECT_EQ(window->jpegQuality, viewer::kDefaultJpegQuality);
  const Saved rough = save(20, "rough.jpg"), fine = save(95, "fine.jpg");
  EXPECT_LT(rough.size, fine.size);
  EXPECT_GT(rough.wrong, fine.wrong);

  // A WebP names its kind in the chunk after the header: "VP8 " lossy, "VP8L" lossless.
  const Saved lossy = save(80, "lossy.webp"), lossless = save(100, "lossless.webp");
  ASSERT_GT(lossy.bytes.size(), 16u);
  ASSERT_GT(lossless.bytes.size(), 16u);
  EXPECT_EQ(lossy.bytes.substr(12, 4), "VP8 ");
  EXPECT_EQ(lossless.bytes.substr(12, 4), "VP8L");
  const Saved lossier = save(10, "lossier.webp");
  EXPECT_LT(lossier.size, lossy.size);
  // Read back through the viewer's own loader: every sample as it was.
  LoadFile(scratch / "lossless.webp");
  ASSERT_TRUE(window->displayImage.valid);
  long unlike = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 48; ++y) {
      unlike += window->displayImage.red.data[x][y] != original.red.data[x][y];
      unlike += window->displayImage.green.data[x][y] != original.green.data[x][y];
      unlike += window->displayImage.blue.data[x][y] != original.blue.data[x][y];
    }
  EXPECT_EQ(unlike, 0);
}

// A picture with opacity is saved with its own colours and opacity where the format keeps
// them, and laid onto white, with a word in the status bar, where it does not.
TEST_F(ViewerCommands, SaveOfAPictureWithOpacityKeepsItOrSaysItWasFlattened) {
  LoadPattern(16, 12);
  image::CImageRecord& picture = window->displayImage;
  ASSERT_TRUE(picture.AllocateAlpha());
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 12; ++y) picture.alpha.data[x][y] = float((x * 16 + y * 5) % 256);
  const struct {
    const char* name;
    const char* notice;
  } cases[] = {{"kept.png", ""}, {"flat.bmp", viewer::kFlattenedNotice}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = scratch / c.name;
    services.QueueDialogAnswer(target);
    Command(viewer::ID_FILE_SAVE);
    ASSERT_TRUE(std::filesystem::exists(target));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.1f kB", double(std::filesystem::file_size(target)) / 1e3);
    const std::string size = std::filesystem::file_size(target) < 1000
                                 ? std::to_string(std::filesystem::file_size(target)) + " bytes"
                                 : std::string(amount);
    EXPECT_EQ(Pane(kPathPane), "saved " + target + " (" + size + ")" + c.notice);
    const QImage saved(QString::fromStdString(target));
    ASSERT_EQ(saved.width(), 16);
    int wrong = 0;
    for (int x = 0; x < 16; ++x)
      for (int y = 0; y < 12; ++y) {
        const Rgb colour = PatternColour(x, y);
        const int alpha = (x * 16 + y * 5) % 256;
        const auto flat = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
        const QColor expected = *c.notice ? QColor(flat(colour.r), flat(colour.g), flat(colour.b))
                                          : QColor(colour.r, colour.g, colour.b, alpha);
        wrong += saved.pixelColor(x, y) != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_TRUE(window->displayImage.raster.savePixels.empty()) << "the copy for the file is not kept";
}

// A picture from a 16-bit file, colour or grey, with opacity or without, keeps its 16 bits in
// PNG and TIFF and is written with 8 bits per channel in the other formats; the first save that
// writes 8 says so, whatever format it writes, the later ones do not repeat it, and a picture
// from an 8-bit file never says it.
TEST_F(ViewerCommands, FirstEightBitSaveOfADeepPictureSaysItWasWrittenWithEightBits) {
  const struct {
    const char* name;
    QImage::Format format;  // QImage::Format_Invalid: the 8-bit pattern
    const char* written[2];  // the two saves' formats, in turn
  } cases[] = {
      {"16-bit colour", QImage::Format_RGBX64, {"bmp", "bmp"}},
      {"16-bit colour", QImage::Format_RGBX64, {"png", "jpg"}},
      {"16-bit grey", QImage::Format_Grayscale16, {"png", "png"}},
      {"16-bit grey", QImage::Format_Grayscale16, {"jpg", "png"}},
      {"16-bit grey", QImage::Format_Grayscale16, {"bmp", "webp"}},
      {"16-bit with opacity", QImage::Format_RGBA64, {"tif", "webp"}},
      {"16-bit with opacity", QImage::Format_RGBA64, {"png", "tif"}},
      {"8-bit", QImage::Format_Invalid, {"png", "jpg"}},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " saved as " + c.written[0] + ", then " + c.written[1]);
    const bool fromDeepFile = c.format != QImage::Format_Invalid;
    if (fromDeepFile) {
      QImage deep(12, 8, c.format);
      deep.fill(QColor::fromRgba64(0x1234, 0x7f80, 0xfedc, 0xc000));
      const std::string source = scratch / ("deep" + std::to_string(run) + ".png");
      ASSERT_TRUE(deep.save(QString::fromStdString(source), "PNG"));
      LoadFile(source);
    } else {
      LoadPattern(12, 8);
    }
    bool saidBefore = false;
    for (const char* written : c.written) {
      const std::string target = scratch / ("saved" + std::to_string(run++) + "." + written);
      services.QueueDialogAnswer(target);
      Command(viewer::ID_FILE_SAVE);
      ASSERT_TRUE(std::filesystem::exists(target));
      const bool eightBitFormat = std::string(written) != "png" && std::string(written) != "tif";
      const std::string pane = Pane(kPathPane);
      const size_t said = pane.find(viewer::kEightBitNotice);
      EXPECT_EQ(said != std::string::npos, fromDeepFile && eightBitFormat && !saidBefore) << written << ": " << pane;
      saidBefore = saidBefore || said != std::string::npos;
      if (said != std::string::npos) {
        EXPECT_EQ(pane.find(viewer::kEightBitNotice, said + 1), std::string::npos) << pane;
      }
    }
  }
}

// An animation opens at its first frame and the status bar says so beside the file's name; the
// next picture loaded, a still one, is named alone.
TEST_F(ViewerCommands, AnimationSaysOnlyItsFirstFrameWasLoaded) {
  QImage first(20, 10, QImage::Format_RGB32), second(20, 10, QImage::Format_RGB32);
  first.fill(QColor(200, 30, 60));
  second.fill(QColor(10, 120, 250));
  const std::string a = scratch / "a.png", b = scratch / "b.png", animation = scratch / "moving.webp";
  ASSERT_TRUE(first.save(QString::fromStdString(a), "PNG"));
  ASSERT_TRUE(second.save(QString::fromStdString(b), "PNG"));
  ASSERT_EQ(std::system(("img2webp -lossless '" + a + "' '" + b + "' -o '" + animation + "' >/dev/null 2>&1").c_str()), 0)
      << "img2webp (Debian's webp package) made no animation";
  LoadFile(animation);
  EXPECT_EQ(Pane(kPathPane), animation + viewer::kFirstFrameNotice);
  EXPECT_EQ(Screen(window->screenRect.left + 5, window->screenRect.top + 5), (Rgb{200, 30, 60}));
  EXPECT_TRUE(services.messages.empty());
  LoadFile(a);
  EXPECT_EQ(Pane(kPathPane), a);
}

// Camera data that cannot be read costs only itself: the picture opens and the status bar says
// the data was left out; a colour profile too large for a JPEG file is left out of the save,
// which says so as well.
TEST_F(ViewerCommands, MetadataLeftOutOnLoadOrSaveIsToldInTheStatusBar) {
  QImage colours(20, 10, QImage::Format_RGB32);
  colours.fill(QColor(40, 160, 90));
  const std::string sound = scratch / "sound.jpg", damaged = scratch / "damaged.jpg";
  ASSERT_TRUE(colours.save(QString::fromStdString(sound), "JPEG", 95));
  std::ifstream in(sound, std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A colour profile segment that claims to be whole but holds 40 bytes of nothing.
  const std::string profile = std::string("ICC_PROFILE\0\1\1", 14) + std::string(40, '\xFF');
  const std::string segment = std::string("\xFF\xE2") + char(0) + char(profile.size() + 2) + profile;
  std::ofstream(damaged, std::ios::binary) << jpeg.substr(0, 2) + segment + jpeg.substr(2);
  LoadFile(damaged);
  ASSERT_TRUE(window->displayImage.valid);
  EXPECT_EQ(Pane(kPathPane), damaged + "; its camera data was damaged and left out");
  EXPECT_NEAR(int(Screen(window->screenRect.left + 5, window->screenRect.top + 5).g), 160, 8) << "the picture is shown";
  EXPECT_TRUE(services.messages.empty());

  window->displayImage.raster.metadata.icc.assign(size_t(17) << 20, 0);
  const std::string target = scratch / "saved.jpg";
  services.QueueDialogAnswer(target);
  Command(viewer::ID_FILE_SAVE);
  ASSERT_TRUE(std::filesystem::exists(target));
  const std::string pane = Pane(kPathPane);
  const std::string note = "; its colour profile was too large for a JPEG file and was left out";
  EXPECT_EQ(pane.rfind("saved " + target + " (", 0), 0u) << pane;
  EXPECT_EQ(pane.substr(pane.size() - std::min(pane.size(), note.size())), note);
  EXPECT_TRUE(services.messages.empty());

  LoadFile(sound);
  EXPECT_EQ(Pane(kPathPane), sound);
}

TEST_F(ViewerCommands, FailedSaveIsNamedAndCancelledSaveIsSilent) {
  LoadPattern(16, 12);
  const std::string unwritable = scratch / "missing-folder/out.bmp";
  services.QueueDialogAnswer(unwritable);
  Command(viewer::ID_FILE_SAVE);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Could not write the image file\n" + unwritable + "\nThe folder does not exist.");
  EXPECT_FALSE(std::filesystem::exists(unwritable));

  services.QueueDialogAnswer(std::nullopt);
  Command(viewer::ID_FILE_SAVE);
  EXPECT_EQ(services.messages.size(), 1u) << "a cancelled dialog stays silent";
  EXPECT_EQ(WrongPixelsAtZoomOne(16, 12), 0);
}

TEST_F(ViewerCommands, ZoomOneWithoutAnImageOnlyBeeps) {
  ClickToolButton(viewer::ID_ZOOM_1X);  // disabled: the click does nothing
  EXPECT_TRUE(services.beeps.empty());
  Command(viewer::ID_ZOOM_1X);
  ASSERT_EQ(services.beeps.size(), 1u);
  EXPECT_EQ(services.beeps[0].frequencyHz, 3333);
  EXPECT_EQ(services.beeps[0].durationMs, 33);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_FALSE(window->ImageShown());
}

TEST_F(ViewerCommands, ExitEndsTheRun) {
  for (QAction* action : window->Frame()->menuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == "Exit") action->trigger();
  }
  Settle();
  EXPECT_TRUE(window->Ended());
  EXPECT_EQ(window->Result(), 0);
}

TEST_F(ViewerCommands, CancelButtonOnlyClearsBusy) {
  LoadPattern(16, 12);
  window->busy = true;
  Command(viewer::IDC_CANCEL_BUTTON);
  EXPECT_FALSE(window->busy);
  EXPECT_FALSE(window->Ended());
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_FALSE(window->cancelButton.IsVisible());
  EXPECT_FALSE(window->progressCtrl.IsVisible());
}

TEST_F(ViewerCommands, TwoLineNoticeIsCentredAsABlock) {
  const platform::Rect client = window->GetClientRect();
  const Rgb background{platform::RedOf(window->BackgroundColour()), platform::GreenOf(window->BackgroundColour()),
                       platform::BlueOf(window->BackgroundColour())};
  window->DrawCentredMessage("Wait\nThis second line is longer", nullptr);
  // Rows and columns touched by the notice's white boxes, per line.
  int top = client.bottom, bottom = -1, left = client.right, right = -1;
  std::vector<std::pair<int, int>> rowSpans(size_t(client.bottom), {client.right, -1});
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      if (Screen(x, y) == background) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
      rowSpans[size_t(y)].first = std::min(rowSpans[size_t(y)].first, x);
      rowSpans[size_t(y)].second = std::max(rowSpans[size_t(y)].second, x);
    }
  }
  ASSERT_GE(bottom, top) << "the notice was drawn";
  EXPECT_NEAR((left + right + 1) / 2.0, client.right / 2.0, 1.0);
  EXPECT_NEAR((top + bottom + 1) / 2.0, client.bottom / 2.0, 1.0);
  // The short first line is narrower and centred over the long one.
  const auto first = rowSpans[size_t(top)], last = rowSpans[size_t(bottom)];
  EXPECT_LT(first.second - first.first, last.second - last.first);
  EXPECT_NEAR((first.first + first.second) / 2.0, (last.first + last.second) / 2.0, 1.0);
  EXPECT_EQ(Screen((left + right) / 2, top), (Rgb{255, 255, 255})) << "black on opaque white";

  // The next paint of that area takes it away again.
  window->Invalidate(true);
  Settle();
  EXPECT_EQ(Screen((left + right) / 2, (top + bottom) / 2), background);
}

// The real Save dialog: a person picks a filter with the keyboard and types a bare name; the
// name comes back with that filter's extension, and a typed extension is kept.
TEST_F(ViewerCommands, SaveDialogGivesABareNameTheChosenFiltersExtension) {
  platform::CQtServices real;
  platform::SetServices(&real);
  platform::FileDialogRequest request;
  request.open = false;
  request.defaultExtension = image::kDefaultExtension;
  request.filter = image::kSaveFilter;
  request.initialDirectory = scratch.path;
  const struct {
    int downPresses;
    QString typed;
    std::string expected;
  } cases[] = {{0, "plain", "plain.bmp"},
               {1, "photo", "photo.jpg"},
               {2, "drawing", "drawing.png"},
               {3, "scan", "scan.tif"},
               {4, "web", "web.webp"},
               {1, "kept.png", "kept.png"}};
  for (const auto& c : cases) {
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answer.stop();
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!types || !name) return dialog->reject();
      for (int press = 0; press < c.downPresses; ++press) QTest::keyClick(types, Qt::Key_Down);
      name->clear();
      QTest::keyClicks(name, c.typed);
      QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    const auto chosen = platform::Services().RunFileDialog(request);
    ASSERT_TRUE(chosen.has_value()) << c.expected;
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ(std::filesystem::path(chosen->front()).filename(), c.expected);
  }
  platform::SetServices(&services);
}

}  // namespace
}  // namespace viewertest
