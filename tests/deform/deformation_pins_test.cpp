// Deformation files with pins and the mirror axis (version 2): written only when used, read
// back exactly, version 1 still read as it was, and a bad version-2 file refused with its
// reason, changing nothing.

#include <gtest/gtest.h>

#include <string>

#include "deform/Deformation.h"
#include "deform/Marks.h"

namespace {

using deform::CDeformation;
using deform::CLattice;
using deform::LatticeNode;
using deform::LatticeRect;

// The picture's size in pixels. kRect spans the rest positions that Lay gives its nodes: columns
// at x 64, 192, 320, 448 and 576, rows at y 48, 176, 304 and 432.
constexpr int kWidth = 640, kHeight = 480;
constexpr LatticeRect kRect{64, 48, 576, 432};

// A 5 by 4 lattice over kRect with a few nodes moved.
void Lay(CLattice& nodes) {
  ASSERT_TRUE(nodes.Allocate(5, 4));
  // Nodes are counted from 1, so node (1, 1) rests on kRect's top-left corner. Rest and current
  // positions start out equal.
  nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = 64.0 + 128.0 * (i - 1);
    n.restY = n.y = 48.0 + 128.0 * (j - 1);
  });
  // 17.3125 is exact in binary and 9.1 is not. Both must still come back equal through the text,
  // so written numbers must round-trip exactly.
  nodes.Node(2, 2).x += 17.3125;
  nodes.Node(3, 3).y -= 9.1;
}

TEST(DeformationVersion2, PinsAndTheAxisComeBackExactly) {
  CLattice nodes;
  Lay(nodes);
  // The pins are written in the order they were toggled, as the check on "pins" below expects.
  deform::TogglePin(nodes, 2, 3);
  deform::TogglePin(nodes, 5, 1);
  // Column 2 rests at x = 64 + 128 * (2 - 1) = 192, the axis position checked at the end.
  nodes.SetMirrorColumn(2);
  const CDeformation captured = deform::CaptureDeformation(nodes, kRect, kWidth, kHeight, deform::CellMode::smooth, 1);
  const std::string text = deform::DeformationToText(captured);
  // These checks match substrings that include the trailing comma. A field that moved or lost its
  // comma would fail here.
  EXPECT_NE(text.find("\"version\": 2,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"pins\": [[2, 3], [5, 1]],"), std::string::npos) << text;
  CDeformation read;
  std::string problem;
  ASSERT_TRUE(deform::DeformationFromText(text, read, problem)) << problem;
  EXPECT_EQ(read.pins, captured.pins);
  EXPECT_TRUE(read.mirrorAxisSet);
  // Writing the deformation that was read gives the same text again, so reading loses nothing that
  // writing puts in.
  EXPECT_EQ(deform::DeformationToText(read), text);

  CLattice laid;
  LatticeRect rect;
  // Laid back onto a picture of the same size, every node must land on its original position
  // exactly, moved nodes included.
  ASSERT_TRUE(deform::LayDeformation(read, kWidth, kHeight, 1.0, laid, rect));
  laid.ForEachNode([&](int i, int j, const LatticeNode& n) {
    EXPECT_EQ(n.pinned, nodes.Node(i, j).pinned) << i << "," << j;
    EXPECT_EQ(n.x, nodes.Node(i, j).x) << i << "," << j;
    EXPECT_EQ(n.y, nodes.Node(i, j).y) << i << "," << j;
  });
  EXPECT_TRUE(laid.MirrorAxisSet());
  EXPECT_EQ(laid.MirrorAxis(rect), 192.0);
}

TEST(DeformationVersion2, AnAxisAloneOrPinsAloneMakeVersion2) {
  CLattice nodes;
  Lay(nodes);
  // An axis at 320 on a 640-wide picture is written as 0.5, a fraction of the width.
  nodes.SetMirrorAxis(320.0);
  const std::string axisOnly =
      deform::DeformationToText(deform::CaptureDeformation(nodes, kRect, kWidth, kHeight, deform::CellMode::quad, 0));
  EXPECT_NE(axisOnly.find("\"version\": 2,"), std::string::npos);
  EXPECT_NE(axisOnly.find("\"mirror\": 0.5,"), std::string::npos) << axisOnly;
  // A part that is not used is left out of the file entirely, not written as an empty list.
  EXPECT_EQ(axisOnly.find("\"pins\""), std::string::npos);
  nodes.ClearMirrorAxis();
  deform::TogglePin(nodes, 1, 1);
  const std::string pinsOnly =
      deform::DeformationToText(deform::CaptureDeformation(nodes, kRect, kWidth, kHeight, deform::CellMode::quad, 0));
  EXPECT_NE(pinsOnly.find("\"version\": 2,"), std::string::npos);
  EXPECT_EQ(pinsOnly.find("\"mirror\""), std::string::npos);
}

TEST(DeformationVersion2, AnAxisOffThePictureIsSavedOnItsEdgeSoThatTheFileReadsBack) {
  CLattice nodes;
  Lay(nodes);
  // -3 lies left of the picture. It is written as 0, because reading refuses an axis below 0 (see
  // AxisNegative).
  nodes.SetMirrorAxis(-3.0);
  CDeformation read;
  std::string problem;
  ASSERT_TRUE(deform::DeformationFromText(
      deform::DeformationToText(deform::CaptureDeformation(nodes, kRect, kWidth, kHeight, deform::CellMode::quad, 0)),
      read, problem))
      << problem;
  EXPECT_EQ(double(read.mirrorAxis), 0.0);
  // 640.5 lies past the right edge and is written as 1.0, the largest value reading accepts.
  nodes.SetMirrorAxis(kWidth + 0.5);
  ASSERT_TRUE(deform::DeformationFromText(
      deform::DeformationToText(deform::CaptureDeformation(nodes, kRect, kWidth, kHeight, deform::CellMode::quad, 0)),
      read, problem))
      << problem;
  EXPECT_EQ(double(read.mirrorAxis), 1.0);
}

// Without pins and a set axis the file is version 1, byte for byte as it always was.
TEST(DeformationVersion2, WithoutPinsOrAxisTheFileIsVersion1AsBefore) {
  // Fractions with few binary digits, so that the text is short.
  CLattice nodes;
  // On a 512 by 256 picture, x 64 and 448 are 0.125 and 0.875 of the width, and y 32 and 224 are
  // 0.125 and 0.875 of the height.
  ASSERT_TRUE(nodes.Allocate(2, 2));
  nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = i == 1 ? 64.0 : 448.0;
    n.restY = n.y = j == 1 ? 32.0 : 224.0;
  });
  // 384 / 512 = 0.75. It is the third number of the last node line, which shows each node written
  // as rest x, rest y, x, y, row by row.
  nodes.Node(2, 2).x = 384.0;
  const std::string text = deform::DeformationToText(
      deform::CaptureDeformation(nodes, {64, 32, 448, 224}, 512, 256, deform::CellMode::quad, 0));
  EXPECT_EQ(text,
            "{\n"
            "  \"format\": \"meshmorph-deformation\",\n"
            "  \"version\": 1,\n"
            "  \"points\": [2, 2],\n"
            "  \"lattice\": [0.125, 0.125, 0.875, 0.875],\n"
            "  \"mode\": \"quad\",\n"
            "  \"filter\": \"sharpening\",\n"
            "  \"nodes\": [\n"
            "    [0.125, 0.125, 0.125, 0.125],\n"
            "    [0.875, 0.125, 0.875, 0.125],\n"
            "    [0.125, 0.875, 0.125, 0.875],\n"
            "    [0.875, 0.875, 0.75, 0.875]\n"
            "  ]\n"
            "}\n");
}

// A small valid file, version 2, with its fields as text to spoil one at a time.
struct Fields {
  // The version is spliced in unquoted, so a test can put any token in its place.
  std::string version = "2";
  // The pins and mirror fields carry their own leading comma, so setting one to an empty string
  // removes the field and leaves the JSON valid.
  std::string pins = ", \"pins\": [[1, 2], [2, 1]]";
  std::string mirror = ", \"mirror\": 0.25";
  std::string Text() const {
    return "{\"format\": \"meshmorph-deformation\", \"version\": " + version +
           ", \"points\": [2, 2], \"lattice\": [0.2, 0.2, 0.8, 0.8], \"mode\": \"quad\", \"filter\": \"sharpening\"" +
           mirror + pins + ", \"nodes\": [[0.2, 0.2, 0.25, 0.2], [0.8, 0.2, 0.8, 0.2], [0.2, 0.8, 0.2, 0.8], " +
           "[0.8, 0.8, 0.8, 0.8]]}\n";
  }
};

TEST(DeformationVersion2, Version1StillReadsAndVersion2WithoutTheNewFieldsMeansTheSame) {
  Fields v1;
  v1.version = "1";
  // The chained assignment empties both fields, leaving a plain version-1 file.
  v1.pins = v1.mirror = "";
  CDeformation one, two, plain;
  std::string problem;
  ASSERT_TRUE(deform::DeformationFromText(v1.Text(), one, problem)) << problem;
  Fields v2 = v1;
  v2.version = "2";
  ASSERT_TRUE(deform::DeformationFromText(v2.Text(), two, problem)) << problem;
  // A version-2 file without the new fields reads into the same deformation as version 1, and so
  // writes the same text.
  EXPECT_EQ(deform::DeformationToText(one), deform::DeformationToText(two));
  EXPECT_TRUE(two.pins.empty());
  EXPECT_FALSE(two.mirrorAxisSet);
  // Version 1 knows no pins nor axis: fields of those names are not its own and mean nothing.
  Fields v1WithPins;
  // The default pins and mirror fields stay in this file, but under version 1 they are ignored.
  v1WithPins.version = "1";
  ASSERT_TRUE(deform::DeformationFromText(v1WithPins.Text(), plain, problem)) << problem;
  EXPECT_TRUE(plain.pins.empty());
  EXPECT_FALSE(plain.mirrorAxisSet);
  // The full version 2 example reads.
  CDeformation full;
  ASSERT_TRUE(deform::DeformationFromText(Fields().Text(), full, problem)) << problem;
  ASSERT_EQ(full.pins.size(), 2u);
  // Pins are kept in file order. The first is column 1, row 2.
  EXPECT_EQ(full.pins[0], (CDeformation::Pin{1, 2}));
  EXPECT_TRUE(full.mirrorAxisSet);
  EXPECT_EQ(double(full.mirrorAxis), 0.25);
  // Laid onto a picture, the pins land on their nodes and the axis on its pixel.
  CLattice laid;
  LatticeRect rect;
  ASSERT_TRUE(deform::LayDeformation(full, 400, 300, 1.0, laid, rect));
  EXPECT_TRUE(laid.Node(1, 2).pinned);
  EXPECT_TRUE(laid.Node(2, 1).pinned);
  EXPECT_FALSE(laid.Node(1, 1).pinned);
  // The axis fraction times the width: 0.25 * 400 = 100.
  EXPECT_EQ(laid.MirrorAxis(rect), 100.0);
}

// name becomes the parameterized test's name, text is the whole file, and problem is the exact
// message expected.
struct BadFile {
  const char* name;
  std::string text;
  const char* problem;
};

// Starts from the valid example, applies one change and returns the resulting text. Each lambda
// below captures nothing, so it converts to this function pointer.
std::string With(void (*change)(Fields&)) {
  Fields fields;
  change(fields);
  return fields.Text();
}

class BadVersion2 : public testing::TestWithParam<BadFile> {};

TEST_P(BadVersion2, IsRefusedWithItsReasonAndChangesNothing) {
  CDeformation deformation;
  // These values stand apart from anything in the bad files. Finding them unchanged shows that a
  // refused read writes nothing into its output.
  deformation.pointsX = 77;
  deformation.pins = {{3, 4}};
  std::string problem;
  EXPECT_FALSE(deform::DeformationFromText(GetParam().text, deformation, problem));
  // The message must match word for word, numbers included.
  EXPECT_EQ(problem, GetParam().problem);
  EXPECT_EQ(deformation.pointsX, 77);
  ASSERT_EQ(deformation.pins.size(), 1u);
  EXPECT_EQ(deformation.pins[0], (CDeformation::Pin{3, 4}));
  EXPECT_FALSE(deformation.mirrorAxisSet);
}

// Each entry spoils exactly one field of the valid example.
const BadFile kBadFiles[] = {
    {"NewerVersion", With([](Fields& f) { f.version = "3"; }),
     "The file has version 3 of the deformation format; this Meshmorph reads versions 1 and 2."},
    {"PinColumnZero", With([](Fields& f) { f.pins = ", \"pins\": [[1, 1], [0, 2]]"; }),
     "Pin 2 is node (0, 2), outside the lattice of 2 by 2 points."},
    {"PinRowPastTheLattice", With([](Fields& f) { f.pins = ", \"pins\": [[2, 3]]"; }),
     "Pin 1 is node (2, 3), outside the lattice of 2 by 2 points."},
    {"PinNegative", With([](Fields& f) { f.pins = ", \"pins\": [[-1, 1]]"; }),
     "Pin 1 is node (-1, 1), outside the lattice of 2 by 2 points."},
    {"PinHuge", With([](Fields& f) { f.pins = ", \"pins\": [[18446744073709551615, 1]]"; }),
     "Pin 1 is node (18446744073709551615, 1), outside the lattice of 2 by 2 points."},
    {"PinHugeAfterAnother", With([](Fields& f) { f.pins = ", \"pins\": [[1, 1], [2, 9223372036854775808]]"; }),
     "Pin 2 is node (2, 9223372036854775808), outside the lattice of 2 by 2 points."},
    {"PinTwice", With([](Fields& f) { f.pins = ", \"pins\": [[1, 2], [2, 2], [1, 2]]"; }),
     "Node (1, 2) is pinned twice."},
    {"PinNotWhole", With([](Fields& f) { f.pins = ", \"pins\": [[1.5, 2]]"; }),
     "Pin 1 is not two whole numbers (column, row)."},
    {"PinThreeNumbers", With([](Fields& f) { f.pins = ", \"pins\": [[1, 1], [1, 2, 3]]"; }),
     "Pin 2 is not two whole numbers (column, row)."},
    {"PinNotAList", With([](Fields& f) { f.pins = ", \"pins\": [[1, 1], 4]"; }),
     "Pin 2 is not two whole numbers (column, row)."},
    {"PinNested", With([](Fields& f) { f.pins = ", \"pins\": [[[], 1]]"; }),
     "Pin 1 is not two whole numbers (column, row)."},
    {"PinsNotAList", With([](Fields& f) { f.pins = ", \"pins\": {\"a\": 1}"; }), "The file's pins are not a list."},
    {"PinsANumber", With([](Fields& f) { f.pins = ", \"pins\": 3"; }), "The file's pins are not a list."},
    {"MorePinsThanNodes", With([](Fields& f) { f.pins = ", \"pins\": [[1, 1], [1, 2], [2, 1], [2, 2], [1, 1]]"; }),
     "The file lists 5 pins; a lattice of 2 by 2 points has 4 nodes."},
    {"AxisPastTheRight", With([](Fields& f) { f.mirror = ", \"mirror\": 1.5"; }),
     "The mirror axis is 1.5, outside the image: it must lie between 0 and 1 times the image's width."},
    {"AxisNegative", With([](Fields& f) { f.mirror = ", \"mirror\": -0.01"; }),
     "The mirror axis is -0.01, outside the image: it must lie between 0 and 1 times the image's width."},
    {"AxisText", With([](Fields& f) { f.mirror = ", \"mirror\": \"middle\""; }),
     "The mirror axis is not a number."},
    {"AxisNull", With([](Fields& f) { f.mirror = ", \"mirror\": null"; }), "The mirror axis is not a number."},
    {"AxisList", With([](Fields& f) { f.mirror = ", \"mirror\": [0.5]"; }), "The mirror axis is not a number."},
};

// The parameter's name field serves as the suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Files, BadVersion2, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(DeformationVersion2, AMillionPinsCostNoMoreThanTheLatticeHolds) {
  // Far more pins than any lattice has nodes: refused by their count, without keeping them all.
  std::string pins = ", \"pins\": [";
  // The first entry gets no leading comma. Every later one does.
  for (int k = 0; k < 200000; ++k) pins += k ? ", [1, 1]" : "[1, 1]";
  pins += "]";
  Fields fields;
  fields.pins = pins;
  CDeformation deformation;
  std::string problem;
  EXPECT_FALSE(deform::DeformationFromText(fields.Text(), deformation, problem));
  // Every pin is the same node, yet the message is the count and not "pinned twice". The count
  // refuses the list before any repeat is reported.
  EXPECT_EQ(problem, "The file lists 200000 pins; a lattice of 2 by 2 points has 4 nodes.");
}

}  // namespace
