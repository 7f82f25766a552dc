#!/usr/bin/env bash
# End to end, as a person would: installs the build, starts the installed program under
# Xvfb, opens a generated photo with Ctrl+O by typing its path into the Open dialog,
# right-drags across the lattice, presses the F button, saves as PNG with Ctrl+S through the
# Save dialog and quits with Ctrl+Q. The caption names the photo, marked unsaved after the drag.
# Then the saved file must have the photo's size, the photo's pixels outside the lattice,
# changed pixels inside it, and 8-bit whole samples.
# Usage: workflow_e2e.sh <build dir> [screenshot.png, the deformed photo on screen]; with
# MESHMORPH_E2E_KEEP=<folder> the screenshots and files it compares are kept there.
# Exit 77 (skipped) only when the X server or a tool it needs is missing.
set -uo pipefail

build=${1:?usage: workflow_e2e.sh <build dir> [screenshot.png]}
screenshot=${2:-}
caption="Meshmorph 1.0 by ORVIK"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
start_x
install_program "$build"

# A 320 by 240 "photo": sky, sun, ground, a house, and a white grid that shows any bend.
photo="$work/photo.png"
grid=""
for x in $(seq 0 20 319); do grid="$grid line $x,0 $x,239"; done
for y in $(seq 0 20 239); do grid="$grid line 0,$y 319,$y"; done
convert -size 320x240 gradient:'#4a90d9-#e0f0ff' +antialias \
  -fill '#3c9d5d' -draw 'rectangle 0,160 319,239' -fill '#f4d03f' -draw 'circle 250,55 250,80' \
  -fill '#b5651d' -draw 'rectangle 60,105 130,175' -fill '#c0392b' -draw 'polygon 50,105 95,65 140,105' \
  -fill none -stroke '#ffffff' -draw "$grid" -type TrueColor "PNG24:$photo" || fail "could not make the photo"
# The lattice lies over the middle three fifths: columns 64..255, rows 48..191.
lattice="rectangle 64,48 255,191"

start_main "^$caption\$"
sleep 0.5
xdotool windowfocus --sync "$main"
xdotool key ctrl+o
wait_window "^Open\$" >/dev/null || fail "Ctrl+O did not bring up the Open dialog"
sleep 0.5
xdotool type --delay 10 "$photo"
xdotool key Return
dismiss_note || fail "no help message after loading; program said: $(cat "$work/program.log")"
# The caption names the file before the program's own caption, once.
name=$(basename "$photo")
title=$(xdotool getwindowname "$main")
[ "$title" = "$name — $caption" ] || fail "after the load the caption reads \"$title\", not \"$name — $caption\""
xdotool mousemove 0 0
sleep 0.5
shoot "$main" "$work/before.png"

drag_middle "$main"
title=$(xdotool getwindowname "$main")
[ "$title" = "*$name — $caption" ] || fail "after the drag the caption reads \"$title\", not \"*$name — $caption\""
shoot "$main" "$work/after.png"
[ -n "$screenshot" ] && cp "$work/after.png" "$screenshot"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/before.png" "$work/after.png" "$MESHMORPH_E2E_KEEP"/

press_finalize "$main" "$work/before.png" "$work/after.png" || fail "$finalize_problem"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && shoot "$main" "$MESHMORPH_E2E_KEEP/finalized.png"

saved="$work/deformed.png"
save_as "$main" "$saved" || fail "nothing was saved to $saved"
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit

size_in=$(identify -format '%wx%h' "$photo")
size_out=$(identify -format '%wx%h' "$saved")
[ "$size_out" = "$size_in" ] || fail "saved $size_out, the photo is $size_in"
[ "$(identify -format '%m %z' "$saved")" = "PNG 8" ] || fail "not an 8-bit PNG: $(identify "$saved")"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$photo" "$saved" "$MESHMORPH_E2E_KEEP"/
outside=$(convert "$photo" "$saved" -compose difference -composite -fill black -draw "$lattice" -format '%[max]' info:)
[ "$outside" = "0" ] || fail "pixels outside the lattice changed (largest difference $outside)"
inside=$(convert "$photo" "$saved" -compose difference -composite -crop 192x144+64+48 +repage -colorspace gray \
  -threshold 0 -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$inside" -ge 500 ] || fail "only $inside pixels inside the lattice changed"
echo "PASSED: loaded, dragged, finalized, saved $size_out PNG; outside the lattice unchanged, $inside pixels inside changed"
