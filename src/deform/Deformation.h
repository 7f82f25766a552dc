#pragma once
// A deformation apart from any picture: the lattice's point counts, its rectangle and every
// node's rest and current position, all as fractions of the image's width and height, with the
// cell mode and the finalize filter. It is written to and read from a small JSON file
// (".mmwarp", described in the user guide), and laid onto a lattice for an image of any size.
//
//   {"format": "meshmorph-deformation", "version": 1,
//    "points": [pointsX, pointsY],
//    "lattice": [left, top, right, bottom],
//    "mode": "quad" | "triangle" | "smooth", "filter": "sharpening" | "smooth",
//    "nodes": [[restX, restY, x, y], ...]}     row by row, top row first, each left to right
//
// Version 2 adds what only editing uses, the finalize and --apply ignore it:
//    "pins": [[i, j], ...]       the pinned nodes, column i and row j counted from 1, each once
//    "mirror": axis              the mirror axis set, a fraction of the width from 0 to 1
// Both may be missing, which means what version 1 means (no pin, the default axis). The writer
// writes version 1, byte for byte as before, when there is neither a pin nor a set axis, so that
// a file any older reader takes stays one; version 2 otherwise.

#include <atomic>
#include <string>
#include <vector>

#include "deform/CellMode.h"
#include "deform/Lattice.h"
#include "deform/LatticeNode.h"

namespace deform {

inline constexpr const char* kDeformationFormat = "meshmorph-deformation";
inline constexpr int kDeformationVersion = 1;
// The newest version read and written: version 1 with pins and the mirror axis.
inline constexpr int kDeformationVersion2 = 2;
inline constexpr const char* kDeformationExtension = "mmwarp";
// Positions may lie off the image, but not further than one image size beyond any edge:
// nothing the editor makes comes near that, and the cell operations need coordinates that
// whole pixels can hold.
inline constexpr double kLowestPosition = -1.0;
inline constexpr double kHighestPosition = 2.0;
// A lattice of the most points (1000 by 1000) written with full precision takes at most 122
// bytes a node, 122 MB in all; a file beyond this cap cannot be one the program wrote.
inline constexpr long long kLargestDeformationFile = 128LL << 20;

// Fractions are kept, written and read with the digits of a long double: a position divided
// by the size and multiplied back then rounds to the very position, so that a deformation laid
// onto an image of the size it was saved from gives the same picture.
using Fraction = long double;

struct CDeformation {
  struct Node {
    Fraction restX = 0, restY = 0;  // fractions of the image's width and height
    Fraction x = 0, y = 0;
  };
  int pointsX = 0;
  int pointsY = 0;
  // The lattice rectangle's bounds as fractions of the width (left, right) and height.
  Fraction left = 0, top = 0, right = 0, bottom = 0;
  CellMode cellMode = CellMode::quad;
  int finalizeFilter = 0;  // kSharpeningFilter or kSmoothFilter
  std::vector<Node> nodes;  // row by row: node (i, j) at (j - 1) * pointsX + (i - 1)
  // The pinned nodes as (i, j), from 1, each once, column by column as the lattice walks them.
  struct Pin {
    int i = 0, j = 0;
    bool operator==(const Pin&) const = default;
  };
  std::vector<Pin> pins;
  // The mirror axis as a fraction of the width, when one was set.
  bool mirrorAxisSet = false;
  Fraction mirrorAxis = 0;

  const Node& At(int i, int j) const { return nodes[size_t(j - 1) * size_t(pointsX) + size_t(i - 1)]; }
};

// The deformation of a lattice laid over an image of width by height pixels, its pins and its
// mirror axis when one is set. Laying it onto an image of the same size gives back every
// position exactly.
CDeformation CaptureDeformation(const CLattice& nodes, const LatticeRect& rect, int width, int height,
                                CellMode cellMode, int finalizeFilter);

// Lays the deformation onto a lattice for an image of width by height pixels: each position
// is its fraction times the width or height, the rectangle's bounds rounded to whole pixels.
// At progress t (0 to 1) each node stands on the straight way from its rest position to its
// deformed one (t = 1: deformed). Bases are the rest positions; a node counts as moved when it
// lies further than a drag's threshold from its rest position. The pins and the set mirror axis
// (its fraction times the width) go onto the lattice too. False, leaving no lattice, when it
// cannot be allocated.
bool LayDeformation(const CDeformation& deformation, int width, int height, double t, CLattice& nodes,
                    LatticeRect& rect);

// The deformation as the text of a file: version 1 without pins and a set axis, else version 2.
std::string DeformationToText(const CDeformation& deformation);
// Reads a deformation of version 1 or 2 from the text of a file; false, with problem saying what is wrong in
// one sentence and deformation untouched, for anything but a whole, valid deformation. It takes
// time in proportion to the text and keeps no more than a valid deformation of its length
// holds. When cancel is given and turns true it stops soon, false with problem empty.
bool DeformationFromText(const std::string& text, CDeformation& deformation, std::string& problem,
                         const std::atomic<bool>* cancel = nullptr);

// Writes the file whole beside its name and then puts it in place, so a failed write leaves
// any earlier file as it was. False with problem saying why.
bool SaveDeformationFile(const std::string& path, const CDeformation& deformation, std::string& problem);
// Reads and checks a file; false with problem saying why, deformation untouched. Safe to call
// on a thread of its own; cancel as for DeformationFromText.
bool LoadDeformationFile(const std::string& path, CDeformation& deformation, std::string& problem,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace deform
