#!/usr/bin/env bash
# Takes the user guide's screenshots with the program itself, installed from a build tree and
# run under Xvfb as a person runs it: docs/screenshot.png (a photo right after a drag, from the
# end-to-end workflow) and docs/empty-window.png (the window before a photo is opened).
# Usage: scripts/screenshots.sh [build dir, default build/release]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/release}
skip() { echo "cannot take the screenshots: $*" >&2; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

"$root/tests/e2e/workflow_e2e.sh" "$build" "$root/docs/screenshot.png" || fail "the workflow run failed"

. "$root/tests/e2e/e2e_common.sh"
start_x
install_program "$build"
start_main "^Meshmorph 1.0 by ORVIK\$"
xdotool mousemove 0 0
sleep 1
shoot "$main" "$root/docs/empty-window.png"
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit
# Smaller files for the guide; the pictures stay pixel for pixel what the program drew.
for picture in screenshot empty-window; do
  convert "$root/docs/$picture.png" -strip -define png:compression-level=9 "$root/docs/$picture.png"
done
echo "docs/screenshot.png and docs/empty-window.png taken"
