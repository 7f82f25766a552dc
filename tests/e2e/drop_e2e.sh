#!/usr/bin/env bash
# End to end: a picture dragged from another program (a small drag source speaking the X
# server's drag-and-drop protocol, as a file manager does) and dropped on the installed
# program's window under Xvfb is loaded as File/Load would load it: the help note follows and
# the source hears that the drop was taken.
# Usage: drop_e2e.sh <build dir> <drag source program>
# Exit 77 (skipped) only when the X server or a tool it needs is missing.
set -uo pipefail

build=${1:?usage: drop_e2e.sh <build dir> <drag source>}
source_program=${2:?usage: drop_e2e.sh <build dir> <drag source>}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
start_x
install_program "$build"

convert -size 160x120 gradient:red-blue "$work/dropped.png" || fail "could not make the picture to drop"
start_main "Meshmorph 1.0 by ORVIK"
xdotool windowmove --sync "$main" 400 300
sleep 0.5

"$source_program" "$work/dropped.png" >"$work/source.log" 2>&1 &
source_pid=$!
source_window=$(for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name "^Drag source\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] && { echo "$id"; break; }
  sleep 0.1
done)
[ -n "$source_window" ] || fail "the drag source did not show: $(cat "$work/source.log")"
sleep 0.3

# Press on the source, move over the main window in steps as a hand would, release there.
eval "$(xdotool getwindowgeometry --shell "$source_window")"
xdotool mousemove $((X + 60)) $((Y + 60)) mousedown 1
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$main")"
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((60 + (X + WIDTH / 2 - 60) * step / 8)) $((60 + (Y + HEIGHT / 2 - 60) * step / 8))
  sleep 0.15
done
sleep 0.3
xdotool mouseup 1

dismiss_note || fail "no help note after the drop, so nothing was loaded; program said: $(cat "$work/program.log"); the drag source said: $(cat "$work/source.log")"
caption=$(xdotool getwindowname "$main")
[ "$caption" = "dropped.png — Meshmorph 1.0 by ORVIK" ] || fail "the caption reads \"$caption\" after the drop"
grep -qx "dropped" "$work/source.log" || fail "the drag source did not hear the drop taken: $(cat "$work/source.log")"

xdotool windowfocus --sync "$main"
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "Ctrl+Q did not end the program"
program_pid=""
kill "$source_pid" 2>/dev/null
echo "PASSED"
