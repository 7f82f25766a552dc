#!/usr/bin/env bash
# End to end: a file that sends the decoder into an endless wait is opened with Ctrl+O in the
# installed program under Xvfb. While the decode helper works, the window must keep painting
# (the status bar shows the progress bar and the cancel button); clicking cancel must end the
# helper at once and leave the program running with no message, ready to quit with Ctrl+Q.
# Usage: hang_e2e.sh <build dir> <fixture writer>; MESHMORPH_E2E_KEEP=<folder> keeps its
# screenshots. Exit 77 (skipped) only when the X server or a tool it needs is missing.
set -uo pipefail

build=${1:?usage: hang_e2e.sh <build dir> <fixture writer>}
writer=${2:?usage: hang_e2e.sh <build dir> <fixture writer>}
caption="Meshmorph 1.0 by ORVIK"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
start_x
install_program "$build"

hanging="$work/hangs.png"
"$writer" hanging-png "$hanging" || fail "could not write the hanging file"

helpers() { pgrep -P "$program_pid" -f meshmorph-decode; }

start_main "^$caption\$"
sleep 0.5
xdotool windowfocus --sync "$main"
xdotool mousemove 0 0
sleep 0.3
shoot "$main" "$work/idle.png"
xdotool key ctrl+o
wait_window "^Open\$" >/dev/null || fail "Ctrl+O did not bring up the Open dialog"
sleep 0.5
xdotool type --delay 10 "$hanging"
xdotool key Return

for _ in $(seq 50); do helpers >/dev/null && break; sleep 0.1; done
helpers >/dev/null || fail "no decode helper started for the file; program said: $(cat "$work/program.log")"
# Long enough that a window blocked on the helper would have stopped painting.
sleep 2
helpers >/dev/null || fail "the decode helper gave up on its own; the file no longer hangs it"
shoot "$main" "$work/busy.png"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/idle.png" "$work/busy.png" "$MESHMORPH_E2E_KEEP"/

# The progress bar and the cancel button appear side by side in the status bar, a column or
# two apart; the rightmost changed stretch of its strip is the button.
eval "$(xdotool getwindowgeometry --shell "$main")"
strip="${WIDTH}x24+0+$((HEIGHT - 24))"
columns=$(convert "$work/idle.png" "$work/busy.png" -compose difference -composite -crop "$strip" +repage \
  -colorspace gray -threshold 0 -scale "${WIDTH}x1!" -threshold 0 txt:- | awk -F'[,:]' '/#FFFFFF/ {print $1}')
[ -n "$columns" ] || fail "the status bar shows nothing while the file loads: the window is not painting"
read -r groups cancel_x <<<"$(echo "$columns" | awk 'NR == 1 || $1 > last + 1 {n++; first = $1} {last = $1} END {print n, int((first + last) / 2)}')"
[ "$groups" -ge 2 ] || fail "expected a progress bar and a cancel button in the status bar, saw $groups"
rows=$(convert "$work/idle.png" "$work/busy.png" -compose difference -composite -crop "24x24+$((cancel_x - 12))+$((HEIGHT - 24))" +repage \
  -colorspace gray -threshold 0 -scale "1x24!" -threshold 0 txt:- | awk -F'[,:]' '/#FFFFFF/ {print $2}')
cancel_y=$(echo "$rows" | awk 'NR == 1 {first = $1} {last = $1} END {print HEIGHT - 24 + int((first + last) / 2)}' HEIGHT="$HEIGHT")

xdotool mousemove --window "$main" "$cancel_x" "$cancel_y" click 1
for _ in $(seq 30); do helpers >/dev/null || break; sleep 0.1; done
helpers >/dev/null && fail "the decode helper still runs after cancel at $cancel_x,$cancel_y"
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after cancel: $(cat "$work/program.log")"
xdotool search --onlyvisible --name "^Meshmorph\$" >/dev/null 2>&1 && fail "a message box came up after cancel"
xdotool search --onlyvisible --name "^$caption\$" >/dev/null 2>&1 || fail "the main window is gone after cancel"
xdotool mousemove 0 0
sleep 0.3
shoot "$main" "$work/after.png"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/after.png" "$MESHMORPH_E2E_KEEP"/
left=$(convert "$work/idle.png" "$work/after.png" -compose difference -composite -crop "$strip" +repage \
  -colorspace gray -threshold 0 -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$left" -eq 0 ] || fail "the status bar did not return to idle after cancel ($left pixels differ)"

xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit
echo "PASSED: the window painted while the helper hung, cancel at $cancel_x,$cancel_y ended the helper, the program quit cleanly"
