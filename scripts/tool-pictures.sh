#!/usr/bin/env bash
# Draws the user guide's pictures of the Lattice menu's tools (docs/tool-*.png) with the
# program's own deformation core and finalize: a grid before and after one stroke of each tool.
# Usage: scripts/tool-pictures.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target meshmorph_brush_pictures
"$build/bin/meshmorph_brush_pictures" docs
# Smaller files for the guide; the pictures stay pixel for pixel what the program drew.
for picture in docs/tool-*.png; do
  convert "$picture" -strip -define png:compression-level=9 "$picture"
done
echo "docs/tool-*.png drawn"
