// Deformation files in the editor: saving the lattice, laying it onto the same picture and onto
// one of another size, Undo after a load, and files that are not valid deformations.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "SampleDeformations.h"
#include "deform/Deformation.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

// Fixture for the deformation-file tests: it builds one known drag on a 200 by 100 pattern and
// drives the Save and Load commands through queued dialog answers, so each test can compare the
// window before and after a file passes through it.
class DeformationFiles : public EditorTest {
 protected:
  // Every test that calls this starts from the same lattice, so a file saved in one test and the
  // state checked in another describe the same deformation.
  void Deform() {
    LoadPattern(200, 100);
    // ClientOf turns image pixel (100, 50), the middle of the 200 by 100 pattern, into client
    // coordinates, so the drag starts inside the picture at every zoom.
    const QPoint press = ClientOf(100, 50);
    // One step, so that the cells the drag mapped are the cells displaced from rest.
    RightDrag(press, press + QPoint(11, -7), 1);
  }
  void SaveDeformation(const std::string& path) {
    // The path is queued before the command runs, so the file dialog the command opens takes it as
    // its answer instead of waiting for a user.
    services.QueueDialogAnswer(path);
    Command(ID_FILE_SAVE_DEFORMATION);
  }
  void LoadDeformation(const std::string& path) {
    services.QueueDialogAnswer(path);
    Command(ID_FILE_LOAD_DEFORMATION);
  }
  // Reads the whole file as bytes, so the saved text can be searched for fields without a JSON
  // reader.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Maps a cell mode to the tool button that selects it; any mode other than triangle or smooth
// falls to the quad button.
unsigned ModeButton(deform::CellMode mode) {
  switch (mode) {
    case deform::CellMode::triangle: return ID_TRIANGLE_MODE;
    case deform::CellMode::smooth: return ID_SMOOTH_MODE;
    default: return ID_QUAD_MODE;
  }
}

// Runs the round trip once for each cell mode given by INSTANTIATE_TEST_SUITE_P below.
class DeformationRoundTrip : public DeformationFiles, public ::testing::WithParamInterface<deform::CellMode> {};

TEST_P(DeformationRoundTrip, LoadedOntoTheSamePictureShowsTheSameLivePicture) {
  Deform();
  // Quad is the mode after loading a pattern, so only the other modes need a switch and a fresh
  // drag.
  if (GetParam() != deform::CellMode::quad) {
    ClickToolButton(ModeButton(GetParam()));
    // The cells of the drag as the mode shows them from now on.
    const QPoint press = ClientOf(100, 50);
    // The reset clears the quad drag, and the same one-step drag is made again, so the lattice
    // being saved was dragged in the mode under test.
    Command(ID_RESET_IMAGE);
    RightDrag(press, press + QPoint(11, -7), 1);
  }
  // The picture, screen bytes, lattice and lattice rectangle are captured before saving; the load
  // must give back each of them exactly.
  const Snapshot deformed(window->displayImage);
  const std::vector<uint8_t> screen = BitmapBytes();
  const std::vector<deform::LatticeNode> lattice = Lattice();
  const deform::LatticeRect rect = window->latticeRect;
  const std::string path = scratch + "/face.mmwarp";
  SaveDeformation(path);
  // The saved text must carry "version": 1 as written by the save, spacing included, or the later
  // comparisons would test an unknown format.
  ASSERT_NE(Read(path).find("\"version\": 1"), std::string::npos);

  Command(ID_RESET_IMAGE);
  // A mode other than the saved one is chosen, so the check on cellMode after the load can only
  // pass if the mode came from the file.
  ClickToolButton(GetParam() == deform::CellMode::quad ? ID_TRIANGLE_MODE : ID_QUAD_MODE);
  // The reset picture must differ from the deformed one, or the equality after the load would
  // prove nothing.
  ASSERT_FALSE(SamePicture(window->displayImage, deformed.picture));
  LoadDeformation(path);

  EXPECT_TRUE(SamePicture(window->displayImage, deformed.picture));
  EXPECT_EQ(BitmapBytes(), screen);
  EXPECT_EQ(window->cellMode, GetParam());
  const std::vector<deform::LatticeNode> loaded = Lattice();
  ASSERT_EQ(loaded.size(), lattice.size());
  for (size_t k = 0; k < loaded.size(); ++k) {
    // Positions are compared with exact equality: on the same picture, loading must give back the
    // very doubles that were saved, for moved and rest positions alike.
    ASSERT_EQ(loaded[k].x, lattice[k].x) << k;
    ASSERT_EQ(loaded[k].y, lattice[k].y) << k;
    ASSERT_EQ(loaded[k].restX, lattice[k].restX) << k;
    ASSERT_EQ(loaded[k].restY, lattice[k].restY) << k;
  }
  EXPECT_EQ(window->latticeRect.left, rect.left);
  EXPECT_EQ(window->latticeRect.bottom, rect.bottom);
  // Ready to finalize, and the finalize works from the loaded lattice.
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  Command(ID_FINALIZE);
  EXPECT_TRUE(window->finalized);
  // The finalized picture differs from the Undo picture, so the finalize worked from the loaded
  // displacements rather than from a lattice at rest.
  EXPECT_FALSE(SamePicture(window->displayImage, UndoPicture().picture));
}

// The third argument names each instance by CellModeName, so a failure names the mode and not a
// number.
INSTANTIATE_TEST_SUITE_P(Modes, DeformationRoundTrip,
                         ::testing::Values(deform::CellMode::quad, deform::CellMode::triangle, deform::CellMode::smooth),
                         [](const auto& info) { return std::string(deform::CellModeName(info.param)); });

TEST_F(DeformationFiles, UndoAfterALoadBringsBackThePictureBefore) {
  Deform();
  const std::string path = scratch + "/face.mmwarp";
  SaveDeformation(path);
  Command(ID_RESET_IMAGE);
  // The picture after the reset is what the Undo must bring back.
  const Snapshot before(window->displayImage);
  LoadDeformation(path);
  const Snapshot loaded(window->displayImage);
  // Loaded and reset pictures must differ, or the Undo check below could pass without undoing
  // anything.
  ASSERT_FALSE(SamePicture(loaded.picture, before.picture));
  ASSERT_TRUE(ButtonEnabled(ID_UNDO));
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, before.picture));
  // After the Undo every node sits at its rest position, so the lattice was undone as well as the
  // picture.
  for (const deform::LatticeNode& node : Lattice()) {
    ASSERT_EQ(node.x, node.restX);
    ASSERT_EQ(node.y, node.restY);
  }
  // The one-level Undo toggles: again brings the loaded deformation back.
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));
}

TEST_F(DeformationFiles, OntoAPictureOfAnotherSizeEveryPositionScalesWithTheSize) {
  Deform();
  const std::vector<deform::LatticeNode> lattice = Lattice();
  const deform::LatticeRect rect = window->latticeRect;
  const std::string path = scratch + "/face.mmwarp";
  SaveDeformation(path);
  Command(ID_RESET_IMAGE);
  // The new picture is 300 by 80, so x scales by 300 / 200 = 1.5 and y by 80 / 100 = 0.8; a node
  // saved at x = 100 must load at 150.
  LoadPattern(300, 80);
  LoadDeformation(path);

  const std::vector<deform::LatticeNode> loaded = Lattice();
  ASSERT_EQ(loaded.size(), lattice.size());
  for (size_t k = 0; k < loaded.size(); ++k) {
    // Positions are scaled doubles, so they are compared within 1e-9 rather than exactly.
    ASSERT_NEAR(loaded[k].x, lattice[k].x * 1.5, 1e-9) << k;
    ASSERT_NEAR(loaded[k].y, lattice[k].y * 0.8, 1e-9) << k;
    ASSERT_NEAR(loaded[k].restX, lattice[k].restX * 1.5, 1e-9) << k;
    ASSERT_NEAR(loaded[k].restY, lattice[k].restY * 0.8, 1e-9) << k;
  }
  // The lattice rectangle is held in whole pixels, so the expected bounds round the scaled values
  // with lround: a left of 40 becomes 60 and a top of 20 becomes 16.
  EXPECT_EQ(window->latticeRect.left, std::lround(rect.left * 1.5));
  EXPECT_EQ(window->latticeRect.right, std::lround(rect.right * 1.5));
  EXPECT_EQ(window->latticeRect.top, std::lround(rect.top * 0.8));
  EXPECT_EQ(window->latticeRect.bottom, std::lround(rect.bottom * 0.8));
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
}

// No pattern is loaded, so there is no picture for the deformation to lie on; the path names no
// file, because the command must stop before any dialog opens.
TEST_F(DeformationFiles, WithoutAPictureThereIsNothingToLayItOn) {
  LoadDeformation(scratch + "/none.mmwarp");
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text, editor::kLoadImageFirstMessage);
  // An empty dialog list shows that the refusal came before any file dialog.
  EXPECT_TRUE(services.dialogs.empty());
}

// A small valid file with its fields as text, for the bad-file cases to spoil one at a time.
struct Fields {
  // Each field holds JSON text rather than a value, so a bad case can put any text in one field,
  // even text that is not valid JSON.
  std::string format = "\"meshmorph-deformation\"";
  std::string version = "1";
  std::string points = "[2, 2]";
  std::string lattice = "[0.2, 0.2, 0.8, 0.8]";
  std::string mode = "\"quad\"";
  std::string filter = "\"sharpening\"";
  // Each node is rest x, rest y, x, y as fractions of the image size; only the first node is
  // displaced, its x from 0.2 to 0.25.
  std::string nodes = "[[0.2, 0.2, 0.25, 0.2], [0.8, 0.2, 0.8, 0.2], [0.2, 0.8, 0.2, 0.8], [0.8, 0.8, 0.8, 0.8]]";
  // The fields are joined in a fixed order, so a bad case that puts extra text in nodes adds keys
  // after it, as NodesTwiceTheLastCounts does.
  std::string Text() const {
    return "{\"format\": " + format + ", \"version\": " + version + ", \"points\": " + points + ", \"lattice\": " +
           lattice + ", \"mode\": " + mode + ", \"filter\": " + filter + ", \"nodes\": " + nodes + "}\n";
  }
};

// One bad-file case: its test name, the whole file text, and the problem line expected after the
// message's fixed first lines.
struct BadFile {
  const char* name;
  std::string text;
  const char* problem;
};

// Copies the valid fields, applies one change and returns the text, so each case differs from the
// valid file in a single field.
std::string With(void (*change)(Fields&)) {
  Fields fields;
  change(fields);
  return fields.Text();
}

// Each case spoils one thing, and its problem string is the exact last line the load must show;
// Truncated keeps the first 120 characters of the valid text.
const BadFile kBadFiles[] = {
    {"NotJson", "Name: face\nPoints: 32\n", "The file is not a deformation file: it is not valid JSON (line 1)."},
    {"Empty", "", "The file ends before the deformation does: it may have been cut short."},
    {"Truncated", Fields().Text().substr(0, 120), "The file ends before the deformation does: it may have been cut short."},
    {"OtherJson", "{\"name\": \"face\"}", "The file is not a Meshmorph deformation file."},
    {"NoVersion", With([](Fields& f) { f.version = "\"one\""; }),
     "The file does not say which version of the deformation format it has."},
    {"NewerVersion", With([](Fields& f) { f.version = "3"; }),
     "The file has version 3 of the deformation format; this Meshmorph reads versions 1 and 2."},
    {"TooFewPoints", With([](Fields& f) { f.points = "[1, 2]"; }),
     "The lattice has 1 by 2 points; each count must lie between 2 and 1000."},
    {"TooManyPoints", With([](Fields& f) { f.points = "[2, 5000000000]"; }),
     "The lattice has 2 by 5000000000 points; each count must lie between 2 and 1000."},
    {"CountsNotWhole", With([](Fields& f) { f.points = "[2.5, 2]"; }),
     "The file does not give the lattice's point counts as two whole numbers."},
    {"NodesMissing", With([](Fields& f) { f.nodes = "[[0.2, 0.2, 0.2, 0.2]]"; }),
     "The file lists 1 nodes; a lattice of 2 by 2 points has 4."},
    {"NodeNotFourNumbers", With([](Fields& f) { f.nodes = "[[0.2, 0.2, 0.2], [0,0,0,0], [0,0,0,0], [0,0,0,0]]"; }),
     "Node 1 is not four numbers (rest x, rest y, x, y)."},
    {"InfinitePosition", With([](Fields& f) { f.nodes = "[[0.2, 0.2, 1e99999, 0.2], [0,0,0,0], [0,0,0,0], [0,0,0,0]]"; }),
     "The file holds a number too large to be read."},
    {"HugePosition", With([](Fields& f) { f.nodes = "[[0.2, 0.2, -1e300, 0.2], [0,0,0,0], [0,0,0,0], [0,0,0,0]]"; }),
     "Node 1's position is -1e+300, far outside the image: positions must lie between -1 and 2 times the image's "
     "size."},
    {"NanAsText", With([](Fields& f) { f.nodes = "[[0,0,0,0], [0.8, 0.2, \"NaN\", 0.2], [0,0,0,0], [0,0,0,0]]"; }),
     "Node 2's position is not a number."},
    {"FarOutside", With([](Fields& f) { f.nodes = "[[0,0,0,0], [0,0,0,0], [0,0,0,0], [0.8, 0.8, 0.8, 1e6]]"; }),
     "Node 4's position is 1e+06, far outside the image: positions must lie between -1 and 2 times the image's "
     "size."},
    {"LatticeOffThePicture", With([](Fields& f) { f.lattice = "[0.2, 0.2, 0.8, 1.5]"; }),
     "A bound of the lattice rectangle is 1.5, far outside the image: positions must lie between 0 and 1 times the "
     "image's size."},
    {"UnknownMode", With([](Fields& f) { f.mode = "\"hexagons\""; }),
     "The cell mode \"hexagons\" is unknown: it must be \"quad\", \"triangle\" or \"smooth\"."},
    {"UnknownFilter", With([](Fields& f) { f.filter = "3"; }),
     "The finalize filter 3 is unknown: it must be \"sharpening\" or \"smooth\"."},
    {"NestedTooDeep", std::string(100000, '[') + std::string(100000, ']'),
     "The file is not a Meshmorph deformation file: its lists nest too deeply."},
    {"NestedTooDeepInANode", With([](Fields& f) { f.nodes = "[[[[0]], 0, 0, 0], [0,0,0,0], [0,0,0,0], [0,0,0,0]]"; }),
     "The file is not a Meshmorph deformation file: its lists nest too deeply."},
    {"ListInANode", With([](Fields& f) { f.nodes = "[[0, 0, 0, 0], [0, [], 0, 0], [0,0,0,0], [0,0,0,0]]"; }),
     "Node 2's position is not a number."},
    {"ObjectsForNodes", With([](Fields& f) { f.nodes = "[{}, {}, {}, {}]"; }),
     "Node 1 is not four numbers (rest x, rest y, x, y)."},
    {"NodesNotAList", With([](Fields& f) { f.nodes = "{\"1\": [0, 0, 0, 0]}"; }), "The file has no list of nodes."},
    {"NodesTwiceTheLastCounts", With([](Fields& f) { f.nodes = "[[0,0,0,0]], \"nodes\": [[0,0,0,0], [0,0,0,0]]"; }),
     "The file lists 2 nodes; a lattice of 2 by 2 points has 4."},
    {"ManyEntries", With([](Fields& f) {
       // 100000 zeros and one empty list make 100001 entries, the count the expected message
       // names.
       f.nodes = "[";
       for (int k = 0; k < 100000; ++k) f.nodes += "0,";
       f.nodes += "[]]";
     }),
     "The file lists 100001 nodes; a lattice of 2 by 2 points has 4."},
    {"LongCounts", With([](Fields& f) {
       // The counts list keeps its valid 2, 2 and gains 1000 empty lists, 1002 entries in all, so
       // it is no longer two whole numbers.
       f.points = "[2, 2";
       for (int k = 0; k < 1000; ++k) f.points += ", []";
       f.points += "]";
     }),
     "The file does not give the lattice's point counts as two whole numbers."},
    {"LongListInsideABound", With([](Fields& f) {
       // The first bound becomes a list of 1001 zeros, so the bound is not a number even though
       // the other three bounds are valid.
       f.lattice = "[[";
       for (int k = 0; k < 1000; ++k) f.lattice += "0, ";
       f.lattice += "0], 0.2, 0.8, 0.8]";
     }),
     "A bound of the lattice rectangle is not a number."},
    {"UnknownModeAsAList", With([](Fields& f) { f.mode = "[\"quad\"]"; }),
     "The cell mode [\"quad\"] is unknown: it must be \"quad\", \"triangle\" or \"smooth\"."},
    // Fractions are quoted as they were written, inside lists too.
    {"UnknownModeAsFractions", With([](Fields& f) { f.mode = "[0.5, {\"a\": 2.25}]"; }),
     "The cell mode [0.5, {\"a\": 2.25}] is unknown: it must be \"quad\", \"triangle\" or \"smooth\"."},
    {"UnknownFilterAsAFraction", With([](Fields& f) { f.filter = "0.75"; }),
     "The finalize filter 0.75 is unknown: it must be \"sharpening\" or \"smooth\"."},
};

// Runs the table above: each case loads one bad file over the same deformed picture.
class BadDeformationFile : public DeformationFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadDeformationFile, IsNamedWithWhatIsWrongAndChangesNothing) {
  Deform();
  // Every piece of state a load could touch is captured beforehand: both pictures, the Undo
  // picture, lattice, styles, mode and filter.
  const Snapshot picture(window->displayImage);
  const Snapshot source(window->sourceImage);
  const Snapshot undo = UndoPicture();
  const std::vector<deform::LatticeNode> lattice = Lattice();
  const std::vector<unsigned> styles = Styles();
  const deform::CellMode mode = window->cellMode;
  const int filter = window->settings.finalizeFilter;
  const std::string path = scratch + "/bad.mmwarp";
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the load opens it.
  std::ofstream(path, std::ios::binary) << GetParam().text;
  // The message count is taken here, so exactly one new message must follow the load.
  const size_t shown = services.messages.size();

  LoadDeformation(path);

  ASSERT_EQ(services.messages.size(), shown + 1);
  EXPECT_EQ(services.messages.back().text,
            "Could not read the deformation file\n" + path + "\n" + GetParam().problem);
  EXPECT_TRUE(SamePicture(window->displayImage, picture.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
  EXPECT_TRUE(SamePicture(UndoPicture().picture, undo.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_EQ(Styles(), styles);
  EXPECT_EQ(window->cellMode, mode);
  EXPECT_EQ(window->settings.finalizeFilter, filter);
}

// Each instance is named by the case's name field, so a failure names the spoiled field.
INSTANTIATE_TEST_SUITE_P(Cases, BadDeformationFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeformationFiles, TheValidFileOfTheBadCasesLoads) {
  // The bad cases differ from this file in one field each, so each names its own fault.
  Deform();
  const std::string path = scratch + "/good.mmwarp";
  // The unspoiled Fields text must load without a message; otherwise the bad cases could fail for
  // a reason other than their own.
  std::ofstream(path, std::ios::binary) << Fields().Text();
  const size_t shown = services.messages.size();
  LoadDeformation(path);
  EXPECT_EQ(services.messages.size(), shown);
  EXPECT_EQ(window->PointsX(), 2);
  // The first node's x fraction 0.25 times the 200-pixel width gives 50.
  EXPECT_DOUBLE_EQ(Node(1, 1).x, 0.25 * 200);
}

// A long file is read while the window goes on taking its messages, with the busy progress
// and its Cancel; a cancelled read says nothing and changes nothing.
TEST_F(DeformationFiles, ALongFileIsReadWhileTheWindowGoesOnAndCancelStopsIt) {
  Deform();
  const Snapshot picture(window->displayImage);
  const std::vector<deform::LatticeNode> lattice = Lattice();
  Fields fields;
  fields.nodes = "[";
  // 1500000 nodes in the loop and one more after it make 1500001, far more than a 2 by 2 lattice
  // has, so the file is long to read and also invalid.
  for (int k = 0; k < 1500000; ++k) fields.nodes += "[0.5, 0.5, 0.5, 0.5],\n";
  fields.nodes += "[0.5, 0.5, 0.5, 0.5]]";
  const std::string path = scratch + "/long.mmwarp";
  std::ofstream(path, std::ios::binary) << fields.Text();
  const size_t shown = services.messages.size();
  int pumps = 0;
  bool progressShown = false;
  // Called each time the window takes messages during the read: it counts the pumps, records
  // whether the progress control showed, and presses Cancel, so the first pump cancels the read.
  services.onPump = [&] {
    ++pumps;
    progressShown = progressShown || window->progressCtrl.IsVisible();
    window->OnCancelButton();
  };
  LoadDeformation(path);
  // The hook is removed, so the second load runs to the end.
  services.onPump = nullptr;
  EXPECT_GT(pumps, 0) << "the window took no messages while the file was read";
  EXPECT_TRUE(progressShown);
  // After the cancel the progress control is hidden again, and no message was added.
  EXPECT_FALSE(window->progressCtrl.IsVisible());
  EXPECT_EQ(services.messages.size(), shown);
  EXPECT_TRUE(SamePicture(window->displayImage, picture.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  // Not cancelled, the same file is refused for its length.
  LoadDeformation(path);
  ASSERT_EQ(services.messages.size(), shown + 1);
  EXPECT_EQ(services.messages.back().text, "Could not read the deformation file\n" + path +
                                               "\nThe file lists 1500001 nodes; a lattice of 2 by 2 points has 4.");
}

TEST_F(DeformationFiles, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  Deform();
  const std::string path = scratch + "/missing.mmwarp";
  LoadDeformation(path);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text,
            "Could not read the deformation file\n" + path + "\nThe file could not be opened: No such file or directory.");
}

// A deformation file brings its own point counts and finalize filter for the picture it is
// laid onto; the next picture opened starts with the session's, as the settings dialog set them.
TEST_F(DeformationFiles, ItsCountsAndFilterBelongToThePictureItWasLoadedOnto) {
  ASSERT_EQ(window->settings.finalizeFilter, deform::kSharpeningFilter);
  // The working and saved counts are set together, so the session starts with 7 by 5 for any
  // picture opened.
  window->settings.cellsX = window->settings.savedCellsX = 7;
  window->settings.cellsY = window->settings.savedCellsY = 5;
  LoadPattern(200, 100);
  ASSERT_EQ(window->PointsX(), 7);
  // PulledMiddle gives a deformation whose lattice has 3 by 3 points, as the asserts after the
  // load show; its filter is changed so the load must change the window's filter as well.
  deform::CDeformation file = qttest::PulledMiddle();
  file.finalizeFilter = deform::kSmoothFilter;
  const std::string path = scratch + "/small.mmwarp";
  std::string problem;
  // The file is written by the library's own save, not by the window, so the load is tested on a
  // file the window did not make.
  ASSERT_TRUE(deform::SaveDeformationFile(path, file, problem)) << problem;
  LoadDeformation(path);
  ASSERT_EQ(window->PointsX(), 3);
  ASSERT_EQ(window->PointsY(), 3);
  EXPECT_EQ(window->settings.finalizeFilter, deform::kSmoothFilter);
  // On the same picture a reset or a finalize keeps the file's lattice.
  Command(ID_FINALIZE);
  EXPECT_EQ(window->PointsX(), 3);
  // Any yes-or-no question raised by opening the next picture is answered yes, so the open goes
  // ahead.
  services.answerYes = true;
  LoadPattern(120, 90);
  ASSERT_EQ(window->displayImage.width, 120);
  // The new picture starts with the session's 7 by 5 points and the sharpening filter again.
  EXPECT_EQ(window->PointsX(), 7);
  EXPECT_EQ(window->PointsY(), 5);
  EXPECT_EQ(window->settings.finalizeFilter, deform::kSharpeningFilter);
  EXPECT_EQ(window->settings.cellsX, 7u);
  // No points setting was stored, so the file's counts never reached the saved settings.
  EXPECT_TRUE(services.settings.find(editor::kPointsXSetting) == services.settings.end());
}

// A loaded deformation not yet finalized is pending work, as a drag is: Save asks for a
// Finalize until the picture has been finalized once, and afterwards writes what is shown.
TEST_F(DeformationFiles, SaveTreatsALoadedDeformationAsADrag) {
  const std::string path = scratch + "/pulled.mmwarp";
  std::string problem;
  ASSERT_TRUE(deform::SaveDeformationFile(path, qttest::PulledMiddle(), problem)) << problem;
  // Each case says whether a picture was finalized before the pending work and whether Save is
  // then expected to write the file.
  const struct {
    const char* what;
    bool finalizedBefore;
    bool saves;
  } cases[] = {{"pending on a fresh picture", false, false}, {"pending after a finalize", true, true}};
  for (const auto& c : cases) {
    std::vector<bool> saved;
    // Each case is run once with a drag and once with a loaded file, and both must end the same
    // way.
    for (const bool fromFile : {false, true}) {
      // A fresh window for each run, so no state from an earlier run carries over.
      OpenWindow(400, 300);
      LoadPattern(200, 100);
      const QPoint press = ClientOf(100, 50);
      if (c.finalizedBefore) {
        RightDrag(press, press + QPoint(-6, 3));
        RightRelease(press + QPoint(-6, 3));
        Command(ID_FINALIZE);
      }
      if (fromFile) {
        LoadDeformation(path);
      } else {
        RightDrag(press, press + QPoint(12, 8));
        RightRelease(press + QPoint(12, 8));
      }
      ASSERT_TRUE(window->UnsavedWork()) << c.what << fromFile;
      services.messages.clear();
      // The name holds both flags, so a file left by one run is never taken as the output of
      // another.
      const std::string out = scratch + "/out" + std::to_string(fromFile) + std::to_string(c.finalizedBefore) + ".bmp";
      services.QueueDialogAnswer(out);
      Command(ID_FILE_SAVE);
      saved.push_back(std::filesystem::exists(out));
      if (!saved.back()) {
        // No dialog opened: the answer queued for it is taken away unused.
        services.RunFileDialog(platform::FileDialogRequest{});
        ASSERT_FALSE(services.messages.empty()) << c.what << fromFile;
        EXPECT_EQ(services.messages.back().text, editor::kFinalizeFirstMessage) << c.what << fromFile;
      }
    }
    // Drag and load must both save or both refuse, as the case says.
    EXPECT_EQ(saved, (std::vector<bool>{c.saves, c.saves})) << c.what;
  }
}

}  // namespace
}  // namespace editortest
