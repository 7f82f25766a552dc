// What the window says about the file shown and what Save offers: the caption and the Save
// dialog's name and folder after a failed open or save, the view kept while saving, and the
// format the Save dialog offers.

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "platform/qt/QtServices.h"
#include "viewer/Renderer.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class SaveDialog : public EditorTest {
 protected:
  // A picture in a folder of its own, deformed and finalized, so that Save writes at once.
  void LoadAndFinalize(const std::string& name, int width = 200, int height = 100) {
    std::filesystem::create_directories(scratch + "/photos");
    const std::string path = scratch + "/photos/" + name;
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb c = PatternColour(x, y);
        picture.setPixel(x, y, qRgb(c.r, c.g, c.b));
      }
    }
    if (name.ends_with(".webp") || name.ends_with(".tif") || name.ends_with(".tiff")) {
      // Written by the program itself, in a window of its own, whose saves this run knows nothing of.
      ASSERT_TRUE(picture.save(QString::fromStdString(path + ".png")));
      LoadFile(path + ".png");
      const QPoint press = ClientOf(width / 2, height / 2);
      RightDrag(press, press + QPoint(3, 2));
      RightRelease(press + QPoint(3, 2));
      Command(ID_FINALIZE);
      services.QueueDialogAnswer(path);
      Command(ID_FILE_SAVE);
      ASSERT_TRUE(std::filesystem::exists(path));
      OpenWindow(400, 300);
    } else {
      ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    }
    lastPath = path;
    LoadFile(lastPath);
    ASSERT_TRUE(window->displayImage.valid) << name;
    const QPoint press = ClientOf(width / 2, height / 2);
    RightDrag(press, press + QPoint(9, 5));
    RightRelease(press + QPoint(9, 5));
    Command(ID_FINALIZE);
    ASSERT_TRUE(window->finalized);
  }
  std::string Caption() const { return window->Frame()->windowTitle().toStdString(); }
  // The Save dialog as it opens now (answered with Cancel).
  platform::FileDialogRequest NextSaveDialog() {
    services.QueueDialogAnswer(std::nullopt);
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(services.dialogs.empty());
    return services.dialogs.empty() ? platform::FileDialogRequest{} : services.dialogs.back();
  }
};

// After an open or a save that did not happen, the caption, the name the Save dialog suggests
// and its folder still describe the picture on the screen.
TEST_F(SaveDialog, AfterAFailedOpenOrSaveTheNamesDescribeThePictureShown) {
  const struct {
    const char* what;
    bool open;  // through File/Load, else through File/Save
    const char* answer;
  } cases[] = {
      {"a file that is no picture", true, "other/notimage.jpg"},
      {"a file that does not exist", true, "other/gone.png"},
      {"a save into a folder that does not exist", false, "missing/out.png"},
      {"a save in a format not written", false, "other/out.xyz"},
      {"a cancelled save", false, nullptr},
  };
  for (const auto& c : cases) {
    OpenWindow(400, 300);
    LoadAndFinalize("face.png");
    std::filesystem::create_directories(scratch + "/other");
    {
      std::ofstream text(scratch + "/other/notimage.jpg");
      text << "not a picture";
    }
    const std::string caption = Caption();
    ASSERT_EQ(caption, "*face.png \u2014 Meshmorph 1.0 by ORVIK");
    const platform::FileDialogRequest before = NextSaveDialog();
    ASSERT_EQ(before.initialFileName, scratch + "/photos/face");
    services.messages.clear();
    services.answerYes = true;  // the finalized picture may be discarded
    if (c.answer) {
      services.QueueDialogAnswer(scratch + "/" + c.answer);
    } else {
      services.QueueDialogAnswer(std::nullopt);
    }
    Command(c.open ? ID_FILE_LOAD : ID_FILE_SAVE);
    if (c.answer) {
      ASSERT_FALSE(services.messages.empty()) << c.what;
      EXPECT_NE(services.messages.back().text.find(c.answer), std::string::npos) << c.what;
    }
    EXPECT_EQ(window->displayImage.width, 200) << c.what;
    EXPECT_EQ(Caption(), caption) << c.what;
    const platform::FileDialogRequest after = NextSaveDialog();
    EXPECT_EQ(after.initialFileName, before.initialFileName) << c.what;
    EXPECT_EQ(after.initialDirectory, before.initialDirectory) << c.what;
  }
}

// Saving while magnified and panned leaves the view as it was, and the file holds the whole
// picture at its full size, as drawn at zoom 1.
TEST_F(SaveDialog, TheViewStaysAsItWasAndTheFileHoldsTheWholePicture) {
  LoadAndFinalize("face.bmp", 300, 200);
  for (int i = 0; i < 2; ++i) KeyPress(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->statusBar.GetPaneText(kZoomPane), "zm:3");
  const QPoint from(200, 150);
  MousePress(from, Qt::LeftButton);
  MouseMove(from + QPoint(-37, -23), Qt::LeftButton);
  MouseRelease(from + QPoint(-37, -23), Qt::LeftButton);
  ASSERT_EQ(window->statusBar.GetPaneText(kZoomPane), "zm:3");
  const CViewRect source = window->sourceRect, screen = window->screenRect;
  const std::vector<uint8_t> bitmap = BitmapBytes();
  std::vector<Rgb> surface;
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 400; x += 5) surface.push_back(Screen(x, y));
  const std::string out = scratch + "/saved.bmp";
  for (const bool completed : {false, true}) {
    services.QueueDialogAnswer(completed ? std::optional<std::string>(out) : std::nullopt);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(window->statusBar.GetPaneText(kZoomPane), "zm:3") << completed;
    EXPECT_EQ(window->sourceRect.left, source.left) << completed;
    EXPECT_EQ(window->sourceRect.top, source.top) << completed;
    EXPECT_EQ(window->screenRect.left, screen.left) << completed;
    EXPECT_EQ(window->screenRect.top, screen.top) << completed;
    EXPECT_EQ(BitmapBytes(), bitmap) << completed;
    std::vector<Rgb> now;
    for (int y = 0; y < 300; y += 7)
      for (int x = 0; x < 400; x += 5) now.push_back(Screen(x, y));
    EXPECT_EQ(now, surface) << completed;
  }
  const QImage saved(QString::fromStdString(out));
  ASSERT_EQ(saved.width(), 300);
  ASSERT_EQ(saved.height(), 200);
  const image::CImageRecord& shown = window->displayImage;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const QRgb p = saved.pixel(x, y);
      ASSERT_EQ((Rgb{qRed(p), qGreen(p), qBlue(p)}),
                (Rgb{SampleToByte(shown.red.data[x][y]), SampleToByte(shown.green.data[x][y]),
                     SampleToByte(shown.blue.data[x][y])}))
          << x << "," << y;
    }
  }
}

// The Save dialog offers the format of the last file saved in this run, else the format of
// the file the picture came from when it can be written, else the first of its list; a name
// typed without extension gets the offered one.
TEST_F(SaveDialog, OffersTheLastSavedFormatElseTheSourcesElseTheFirst) {
  const std::vector<std::string> extensions = {"bmp", "jpg", "png", "tif", "webp"};
  const struct {
    const char* source;
    const char* savedBefore;  // saved in this run before the source was opened; none
    const char* offered;
  } cases[] = {
      {"face.png", nullptr, "png"},  {"face.jpg", nullptr, "jpg"},     {"face.jpeg", nullptr, "jpg"},
      {"face.webp", nullptr, "webp"}, {"face.bmp", nullptr, "bmp"},    {"face.ppm", nullptr, "bmp"},
      {"face.tif", nullptr, "tif"},  {"face.tiff", nullptr, "tif"},   {"face.png", "tiff", "tif"},
      {"face.png", "webp", "webp"},  {"face.bmp", "png", "png"},       {"face.ppm", "jpg", "jpg"},
  };
  for (const auto& c : cases) {
    OpenWindow(400, 300);
    if (c.savedBefore) {
      LoadAndFinalize("first.bmp");
      services.QueueDialogAnswer(scratch + "/first-saved." + c.savedBefore);
      Command(ID_FILE_SAVE);
      ASSERT_FALSE(window->UnsavedWork()) << c.source;
    }
    LoadAndFinalize(c.source);
    services.QueueDialogAnswer(scratch + "/typed");
    Command(ID_FILE_SAVE);
    ASSERT_FALSE(services.dialogs.empty());
    const platform::FileDialogRequest& asked = services.dialogs.back();
    ASSERT_LT(asked.filterIndex, extensions.size()) << c.source;
    EXPECT_EQ(extensions[asked.filterIndex], c.offered) << c.source;
    EXPECT_EQ(asked.defaultExtension, c.offered) << c.source;
    EXPECT_TRUE(std::filesystem::exists(scratch + "/typed." + c.offered)) << c.source;
  }
}

// The real Save dialog: its list shows each filter's patterns once, and the offered format is
// the one chosen when it opens.
TEST_F(SaveDialog, TheRealDialogShowsEachPatternOnceWithTheOfferedFormatChosen) {
  LoadAndFinalize("face.png");
  platform::CQtServices real;
  platform::SetServices(&real);
  QStringList filters;
  QString chosen;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    filters = dialog->nameFilters();
    chosen = dialog->selectedNameFilter();
    dialog->reject();
  });
  look.start();
  Command(ID_FILE_SAVE);
  look.stop();
  platform::SetServices(&services);
  EXPECT_EQ(filters, (QStringList{"BMP files (*.bmp)", "JPG files (*.jpg)", "PNG files (*.png)",
                                  "TIFF files (*.tif *.tiff)", "WebP files (*.webp)"}));
  EXPECT_EQ(chosen, "PNG files (*.png)");
}

}  // namespace
}  // namespace editortest
