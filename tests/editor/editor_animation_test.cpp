// File/Export Animation: the dialog's choices, the deformation played over the starting picture
// into a WebP or GIF read back by the formats' own readers, cancel at each step, and a window
// left as it was.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AnimationReadBack.h"
#include "EditorTestSupport.h"
#include "editor/AnimationDlg.h"
#include "image/PlaneBytes.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using editor::IDC_ANIMATION_BOUNCE;
using editor::IDC_ANIMATION_FORMAT;
using editor::IDC_ANIMATION_FRAMES;
using editor::IDC_ANIMATION_RATE;

// Fixture for the File/Export Animation tests: each test gets a 400 by 300 window, usually loads
// and pulls a picture with Deform, then drives the modal dialog through Export with a callback
// that fills its controls.
class AnimationExport : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // WebP at quality 100 is lossless, so that frames can be compared pixel for pixel.
    services.settings[viewer::kJpegQualitySetting] = "100";
    // The window is opened only after the quality setting is stored.
    OpenWindow(400, 300);
  }
  void Deform() {
    // The 120 by 90 size is what the read-back width and height are checked against.
    LoadPattern(120, 90);
    const QPoint press = ClientOf(60, 45);
    // A pull from the picture's middle pixel, 14 right and 9 up, gives every test a deformation to
    // play.
    RightDrag(press, press + QPoint(14, -9), 2);
  }
  // Runs the export command and hands the open dialog to work; the tests assert the returned value
  // is true.
  bool Export(const std::function<void(QDialog&)>& work) { return WorkModal(viewer::ID_FILE_EXPORT_ANIMATION, work); }
  template <class Widget>
  static Widget* Control(QDialog& dialog, unsigned id) {
    // A control is found by its object name holding its decimal id; the first match is returned,
    // or nullptr when none has it.
    for (Widget* widget : dialog.findChildren<Widget*>()) {
      if (widget->objectName() == QString::number(id)) return widget;
    }
    return nullptr;
  }
  static void Type(QDialog& dialog, unsigned id, const char* text) {
    auto* edit = Control<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr);
    // Focusing and selecting everything first makes the typed text replace what the field holds,
    // such as a kept choice, rather than add to it.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  static void Click(QDialog& dialog, const char* label) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      // Every button whose text equals label exactly is clicked; when none matches, nothing
      // happens and nothing fails.
      if (button->text() == label) QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  // Fills the dialog and presses Export.
  static std::function<void(QDialog&)> Choose(const char* frames, const char* rate, bool bounce, const char* format) {
    // Captured by value; the pointers are string literals, so they still hold when the dialog runs
    // the callback later. An ASSERT inside leaves only this callback.
    return [=](QDialog& dialog) {
      Type(dialog, IDC_ANIMATION_FRAMES, frames);
      Type(dialog, IDC_ANIMATION_RATE, rate);
      auto* list = Control<QComboBox>(dialog, IDC_ANIMATION_FORMAT);
      ASSERT_NE(list, nullptr);
      list->setCurrentText(format);
      auto* check = Control<QCheckBox>(dialog, IDC_ANIMATION_BOUNCE);
      ASSERT_NE(check, nullptr);
      // The box is toggled only when its state differs from the one wanted, since a kept choice
      // may already have it checked.
      if (check->isChecked() != bounce) {
        check->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(check, Qt::Key_Space);
      }
      Click(dialog, "Export");
    };
  }
  // The picture's pixels as a reader gives them: red, green, blue, opaque.
  static std::vector<std::array<int, 4>> Pixels(const image::CImageRecord& picture) {
    std::vector<std::array<int, 4>> pixels;
    // Rows outermost and columns within, the order a reader's frames are compared in; the planes
    // are indexed [x][y].
    for (int32_t y = 0; y < picture.height; ++y) {
      for (int32_t x = 0; x < picture.width; ++x) {
        pixels.push_back({image::SampleToByte(picture.red.data[x][y]), image::SampleToByte(picture.green.data[x][y]),
                          image::SampleToByte(picture.blue.data[x][y]), 255});
      }
    }
    return pixels;
  }
};

TEST_F(AnimationExport, PlaysTheDeformationFromTheStartingPictureToTheFinalizedOneAndBack) {
  Deform();
  // Taken before the export so that the window can be checked afterwards for being left unchanged.
  const Snapshot shown(window->displayImage);
  const Snapshot start(window->sourceImage);
  const std::vector<deform::LatticeNode> lattice = Lattice();
  const size_t steps = window->History().Count();
  const std::string path = scratch + "/face.webp";
  // The answer has no extension; the file is expected at face.webp, with the extension of the
  // format chosen.
  services.QueueDialogAnswer(scratch + "/face");
  ASSERT_TRUE(Export(Choose("3", "10", true, "WebP")));

  const animationtest::ReadBack back = animationtest::ReadWebp(path);
  ASSERT_TRUE(back.read) << "no animation at " << path;
  EXPECT_EQ(back.width, 120);
  EXPECT_EQ(back.height, 90);
  // Frames at 1/3, 2/3 and all of the deformation, then back to 2/3.
  ASSERT_EQ(back.pixels.size(), 4u);
  // 10 frames a second gives 100 milliseconds a frame.
  EXPECT_EQ(back.durations, (std::vector<int>{100, 100, 100, 100}));
  // The second frame, at 2/3, comes back as the fourth with bounce.
  EXPECT_EQ(back.pixels[1], back.pixels[3]);
  EXPECT_NE(back.pixels[0], back.pixels[1]);
  // Even the first frame already shows part of the pull, so the animation does not begin with the
  // starting picture itself.
  EXPECT_NE(back.pixels[0], Pixels(start.picture));
  // The window is as it was: the picture, the lattice and the history.
  EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_EQ(window->History().Count(), steps);
  EXPECT_FALSE(window->ImagesInUse());
  // The whole deformation is what Finalize makes of it.
  Command(viewer::ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  // The exact match rests on the lossless quality set in SetUp.
  EXPECT_EQ(back.pixels[2], Pixels(window->displayImage));
}

TEST_F(AnimationExport, AGifHasTheFramesAndTheRateChosen) {
  Deform();
  const std::string path = scratch + "/face.gif";
  services.QueueDialogAnswer(path);
  const size_t asked = services.dialogs.size();
  ASSERT_TRUE(Export(Choose("4", "25", false, "GIF")));
  // Exactly one file dialog is asked for: a save dialog defaulting to the gif extension.
  ASSERT_EQ(services.dialogs.size(), asked + 1);
  EXPECT_EQ(services.dialogs.back().defaultExtension, "gif");
  EXPECT_FALSE(services.dialogs.back().open);
  const animationtest::ReadBack back = animationtest::ReadGif(path);
  ASSERT_TRUE(back.read);
  EXPECT_EQ(back.width, 120);
  ASSERT_EQ(back.pixels.size(), 4u);
  // GIF delays count hundredths of a second, so 25 frames a second reads back as 4 each.
  EXPECT_EQ(back.durations, (std::vector<int>{4, 4, 4, 4}));
}

TEST_F(AnimationExport, CancelInTheDialogAsksForNoFileAndWritesNothing) {
  Deform();
  services.QueueDialogAnswer(scratch + "/face.webp");
  const size_t asked = services.dialogs.size();
  ASSERT_TRUE(Export([](QDialog& dialog) { Click(dialog, "Cancel"); }));
  // The dialog count is unchanged, so Cancel led to no file dialog.
  EXPECT_EQ(services.dialogs.size(), asked);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/face.webp"));
}

TEST_F(AnimationExport, CancelWhileItRunsLeavesNoFileAndRefusesOtherWorkMeanwhile) {
  Deform();
  const Snapshot shown(window->displayImage);
  const std::vector<deform::LatticeNode> lattice = Lattice();
  int pumps = 0;
  bool inUse = true;
  // Called each time the export pumps events; inUse stays true only if the images were in use at
  // every pump.
  services.onPump = [&] {
    inUse = inUse && window->ImagesInUse();
    // Finalize asked for meanwhile is refused; the cancel button stops the export.
    if (++pumps == 2) {
      window->OnCommand(viewer::ID_FINALIZE);
      window->OnCommand(viewer::IDC_CANCEL_BUTTON);
    }
  };
  services.QueueDialogAnswer(scratch + "/face.webp");
  const size_t said = services.messages.size();
  ASSERT_TRUE(Export(Choose("6", "12", false, "WebP")));
  services.onPump = nullptr;
  EXPECT_GE(pumps, 2);
  EXPECT_TRUE(inUse);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/face.webp"));
  // A cancel adds no message.
  EXPECT_EQ(services.messages.size(), said);
  EXPECT_FALSE(window->finalized);
  EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_FALSE(window->ImagesInUse());
}

TEST_F(AnimationExport, AFileThatCannotBeWrittenIsNamedWithTheReason) {
  Deform();
  // The folder does not exist, so the write fails.
  services.QueueDialogAnswer(scratch + "/no such folder/face.webp");
  const size_t said = services.messages.size();
  ASSERT_TRUE(Export(Choose("2", "12", false, "WebP")));
  ASSERT_EQ(services.messages.size(), said + 1);
  const std::string& text = services.messages.back().text;
  // rfind at position 0 checks that the message starts with these lines; the reason follows them.
  EXPECT_EQ(text.rfind("Could not write the animation\n" + scratch + "/no such folder/face.webp\n", 0), 0u) << text;
}

TEST_F(AnimationExport, WithoutAPictureThereIsNothingToPlay) {
  // No picture was loaded here, so the command only tells the user to load one.
  Command(viewer::ID_FILE_EXPORT_ANIMATION);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, editor::kLoadImageFirstMessage);
}

TEST_F(AnimationExport, AFrameCountOutOfRangeIsRefusedWithThePrompt) {
  Deform();
  const size_t asked = services.dialogs.size();
  bool stayedOpen = false;
  ASSERT_TRUE(Export([&](QDialog& dialog) {
    // 1 is below the allowed range of 2 to 999.
    Type(dialog, IDC_ANIMATION_FRAMES, "1");
    Click(dialog, "Export");
    stayedOpen = dialog.isVisible();
  }));
  EXPECT_TRUE(stayedOpen);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text, editor::IntegerRangePrompt(2, 999));
  // A refused count leads to no file dialog.
  EXPECT_EQ(services.dialogs.size(), asked);
}

TEST_F(AnimationExport, TheChoicesAreKeptForTheNextRunAndBadKeptOnesIgnored) {
  Deform();
  services.QueueDialogAnswer(scratch + "/face.gif");
  ASSERT_TRUE(Export(Choose("5", "20", true, "GIF")));
  // A new dialog reads what the last run stored in the settings.
  editor::CAnimationDlg later;
  later.ReadKeptChoices();
  EXPECT_EQ(later.frames, 5u);
  EXPECT_EQ(later.framesPerSecond, 20u);
  EXPECT_TRUE(later.bounce);
  EXPECT_EQ(later.Choice().format, image::AnimationFormat::kGif);

  // The kept values are set to a frame count and a rate the dialog does not take and to an unknown
  // format; each falls back to 12 frames, 12 a second and WebP.
  services.settings["animationFrames"] = "1";
  services.settings["animationFramesPerSecond"] = "51";
  services.settings["animationFormat"] = "APNG";
  editor::CAnimationDlg fresh;
  fresh.ReadKeptChoices();
  EXPECT_EQ(fresh.frames, 12u);
  EXPECT_EQ(fresh.framesPerSecond, 12u);
  EXPECT_EQ(fresh.Choice().format, image::AnimationFormat::kWebp);
}

}  // namespace
}  // namespace editortest
