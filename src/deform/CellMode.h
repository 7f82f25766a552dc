#pragma once
// How the warp pass maps a lattice cell: as one bilinear quad, as two affine triangles cut along
// the TR-BL diagonal, or as a patch of the smooth surface through the nodes (SmoothSurface.h).

#include <optional>
#include <string>

namespace deform {

enum class CellMode { quad, triangle, smooth };

// The mode's name in settings, deformation files and on the command line.
const char* CellModeName(CellMode mode);
// The mode of a name, or none for a name that is not one.
std::optional<CellMode> CellModeNamed(const std::string& name);

}  // namespace deform
