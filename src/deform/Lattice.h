#pragma once
// The deformation lattice: owns the column table of nodes (LatticeNode.h) and the counts it was
// made with, and hands its nodes and cells to an operation in the order the warp pass needs:
// i (along X) outer, j (along Y) inner, both from 1.
//
//   (i, j) TL ---- TR (i + 1, j)
//          |        |
//   (i, j+1) BL -- BR (i + 1, j + 1)

#include <cstdint>
#include <type_traits>
#include <utility>

#include "deform/LatticeNode.h"

namespace deform {

// Point counts below 2 give a lattice without cells; above the bound the lattice (about 72
// bytes a point) could no longer be held, and every drag step walks all points.
inline constexpr uint32_t kMinLatticePoints = 2;
inline constexpr uint32_t kMaxLatticePoints = 1000;


class CLattice {
 public:
  CLattice() = default;
  ~CLattice() { Release(); }
  CLattice(const CLattice&) = delete;
  CLattice& operator=(const CLattice&) = delete;

  // Makes a zero-filled lattice of pointsX by pointsY nodes in place of the old one, without
  // pins or selection and with the default mirror axis; false, leaving no lattice, when it
  // cannot be allocated.
  bool Allocate(int pointsX, int pointsY);
  void Release();

  explicit operator bool() const { return table != nullptr; }
  // Points along X and Y (0 without a lattice).
  int PointsX() const { return table ? columns - 1 : 0; }
  int PointsY() const { return table ? rows - 1 : 0; }
  LatticeNode& Node(int i, int j) { return table[i][j]; }
  const LatticeNode& Node(int i, int j) const { return table[i][j]; }
  // A border node lies on the first or last column or row.
  bool OnBorder(int i, int j) const { return i == 1 || j == 1 || i == PointsX() || j == PointsY(); }

  // ---- the mirror axis: a vertical line, x in image pixels, that mirrored drags reflect about
  // The axis: the one set, or by default midway between the lattice rectangle's left and right
  // bounds, which is the middle column of a lattice laid over the rectangle.
  double MirrorAxis(const LatticeRect& rect) const {
    return mirrorAxisSet ? mirrorAxis : (double(rect.left) + double(rect.right)) / 2.0;
  }
  bool MirrorAxisSet() const { return mirrorAxisSet; }
  // Sets the axis to image x.
  void SetMirrorAxis(double x) {
    mirrorAxis = x;
    mirrorAxisSet = true;
  }
  // Sets the axis through column i (1 to PointsX()): the column's rest x, where the column
  // stands in the lattice as laid (its first node's, the same for every row of a laid lattice).
  // False, changing nothing, for a column the lattice does not have.
  bool SetMirrorColumn(int i) {
    if (!table || i < 1 || i > PointsX()) return false;
    SetMirrorAxis(table[i][1].restX);
    return true;
  }
  // Back to the default axis.
  void ClearMirrorAxis() {
    mirrorAxis = 0.0;
    mirrorAxisSet = false;
  }

  // Calls operation(i, j, node) for every node. An operation that returns bool stops the walk
  // by returning false; the walk then returns false.
  template <class Operation>
  bool ForEachNode(Operation&& operation) {
    for (int i = 1; i <= PointsX(); ++i) {
      LatticeNode* column = table[i];
      for (int j = 1; j <= PointsY(); ++j) {
        if (!Continue(operation, i, j, column[j])) return false;
      }
    }
    return true;
  }
  template <class Operation>
  bool ForEachNode(Operation&& operation) const {
    return const_cast<CLattice*>(this)->ForEachNode(
        [&operation](int i, int j, LatticeNode& node) { return Continue(operation, i, j, std::as_const(node)); });
  }

  // Calls operation(i, j, tl, tr, bl, br) for every cell (i, j); stops as ForEachNode does.
  template <class Operation>
  bool ForEachCell(Operation&& operation) {
    for (int i = 1; i < PointsX(); ++i) {
      LatticeNode* left = table[i];
      LatticeNode* right = table[i + 1];
      for (int j = 1; j < PointsY(); ++j) {
        if (!Continue(operation, i, j, left[j], right[j], left[j + 1], right[j + 1])) return false;
      }
    }
    return true;
  }
  template <class Operation>
  bool ForEachCell(Operation&& operation) const {
    return const_cast<CLattice*>(this)->ForEachCell(
        [&operation](int i, int j, LatticeNode& tl, LatticeNode& tr, LatticeNode& bl, LatticeNode& br) {
          return Continue(operation, i, j, std::as_const(tl), std::as_const(tr), std::as_const(bl), std::as_const(br));
        });
  }

 private:
  template <class Operation, class... Args>
  static bool Continue(Operation& operation, Args&&... args) {
    if constexpr (std::is_same_v<std::invoke_result_t<Operation&, Args...>, bool>) {
      return operation(std::forward<Args>(args)...);
    } else {
      operation(std::forward<Args>(args)...);
      return true;
    }
  }

  LatticeNode** table = nullptr;
  double mirrorAxis = 0.0;
  bool mirrorAxisSet = false;
  // The allocated shape, unused index 0 included, so that the table is always released and
  // walked as it was made.
  int columns = 0;
  int rows = 0;
};

}  // namespace deform
