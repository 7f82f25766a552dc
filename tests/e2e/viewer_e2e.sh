#!/usr/bin/env bash
# End to end: the real program under Xvfb. Finds its window by its caption, loads an image
# through File/Load and the Open dialog typed as a person would, checks a screenshot for the
# toolbar, the status bar and the image, and closes the window with Escape.
# Usage: viewer_e2e.sh <path to meshmorph>. Exit 77 (skipped) only when no X server can start.
set -uo pipefail

program=${1:?usage: viewer_e2e.sh <meshmorph>}
caption="Meshmorph 1.0 by ORVIK"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
start_x

# A 200 by 150 picture in four quadrants: red, green / blue, yellow.
image="$work/quadrants.bmp"
convert -size 100x75 xc:'#ff0000' -size 100x75 xc:'#00ff00' +append \
  \( -size 100x75 xc:'#0000ff' -size 100x75 xc:'#ffff00' +append \) -append \
  -type TrueColor "BMP3:$image" || fail "could not make the test picture"

start_main "^$caption\$"
sleep 0.5

# File, then its first entry, Load.
xdotool mousemove --window "$main" 20 10 click 1
sleep 0.5
xdotool key Down Return
dialog=$(wait_window "^Open\$") || fail "the Open dialog did not appear"
sleep 0.5
xdotool type --delay 10 "$image"
xdotool key Return
sleep 1.5
# A note shown after loading (the editor's hint) is dismissed as a person would.
for _ in 1 2 3; do
  note=$(xdotool search --onlyvisible --name "^Meshmorph\$" 2>/dev/null | head -n 1)
  [ -z "$note" ] && break
  xdotool windowactivate "$note" 2>/dev/null
  xdotool key Return
  sleep 0.5
done
xdotool mousemove 0 0
sleep 0.5

shoot "$main" "$work/window.png"

colours() {  # crop geometry → number of distinct colours there
  convert "$work/window.png" -crop "$1" +repage -format '%k' info:
}
count_of() {  # colour → pixels of exactly that colour in the window
  convert "$work/window.png" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
}
box_of() {  # colour → its bounding box in the window as "x y w h"
  convert "$work/window.png" -fill black +opaque "$1" -fill white -opaque "$1" -trim -format '%X %Y %w %h' info: |
    tr -d '+'
}

toolbar=$(colours "${WIDTH}x30+0+25")
status=$(colours "${WIDTH}x18+0+$((HEIGHT - 18))")
[ "$toolbar" -ge 6 ] || fail "no toolbar pictures below the menu ($toolbar colours)"
[ "$status" -ge 3 ] || fail "no status bar texts along the bottom ($status colours)"

for colour in '#ff0000' '#00ff00' '#0000ff' '#ffff00'; do
  n=$(count_of "$colour")
  # The quadrant holds 7500 pixels; a lattice drawn over the middle may cover some.
  [ "$n" -ge 5000 ] || fail "the picture's $colour quadrant shows $n pixels, expected about 7500"
done
read -r rx ry rw rh <<<"$(box_of '#ff0000')"
read -r yx yy yw yh <<<"$(box_of '#ffff00')"
[ "$rw" -eq 100 ] && [ "$rh" -eq 75 ] || fail "the red quadrant is ${rw}x${rh}, not 100x75 (zoom 1 is pixel-exact)"
[ "$yx" -eq $((rx + 100)) ] && [ "$yy" -eq $((ry + 75)) ] || fail "quadrants misplaced: red at $rx,$ry, yellow at $yx,$yy"

xdotool key --window "$main" Escape
for _ in $(seq 50); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then fail "Escape did not close the program"; fi
wait "$program_pid"
status_code=$?
program_pid=""
[ "$status_code" -eq 0 ] || fail "the program ended with $status_code: $(cat "$work/program.log")"
echo "PASSED: window, toolbar, status bar and the loaded picture seen; Escape closed it"
