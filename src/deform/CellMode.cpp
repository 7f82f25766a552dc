/*
 * Names cell modes and reads them back through one table, whose order matches the enum's.
 */
#include "deform/CellMode.h"

namespace deform {

namespace {
// A name's index is its mode's number.
const char* const kCellModeNames[] = {"quad", "triangle", "smooth"};
}  // namespace

const char* CellModeName(CellMode mode) { return kCellModeNames[int(mode)]; }

std::optional<CellMode> CellModeNamed(const std::string& name) {
  for (int k = 0; k < 3; ++k) {
    if (name == kCellModeNames[k]) return CellMode(k);
  }
  return std::nullopt;
}

}  // namespace deform
