#!/usr/bin/env bash
# End to end: the installed program under Xvfb opens its About box with F1; a screenshot must
# show both links underlined in blue where the box puts them, the mail link light blue with
# its pale-yellow tip while the pointer is over it; Enter closes the box and Ctrl+Q the
# program. No link is clicked: that would start the desktop's browser or mail program.
# Usage: about_e2e.sh <build dir>; MESHMORPH_E2E_KEEP=<folder> keeps its screenshots.
# Exit 77 (skipped) only when the X server or a tool it needs is missing.
set -uo pipefail

build=${1:?usage: about_e2e.sh <build dir>}
caption="Meshmorph 1.0 by ORVIK"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
start_x
install_program "$build"

start_main "^$caption\$"
sleep 0.5
xdotool windowfocus --sync "$main"
xdotool key F1
about=$(wait_window "^About Meshmorph\$") || fail "F1 did not open the About box"
sleep 0.5
xdotool mousemove 0 0
sleep 0.3
shoot "$about" "$work/about.png"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/about.png" "$MESHMORPH_E2E_KEEP"/
eval "$(xdotool getwindowgeometry --shell "$about")"
[ "$WIDTH" -eq 331 ] && [ "$HEIGHT" -eq 230 ] || fail "the About box is ${WIDTH}x${HEIGHT}, not 331x230 (265x184 dialog units)"

# The links' rectangles: the guide at 130,190 and the mail address centred on its line at 178,
# ten pixels high.
home="110x11+130+190"
mail="160x11+84+178"
blue_home=$(count_colour "$work/about.png" '#0000ff' "$home")
blue_mail=$(count_colour "$work/about.png" '#0000ff' "$mail")
[ "$blue_home" -ge 20 ] || fail "no blue link where the guide's link belongs ($blue_home blue pixels)"
[ "$blue_mail" -ge 20 ] || fail "no blue link where the mail link belongs ($blue_mail blue pixels)"

# Over the mail link: light blue, and the tip after its short delay.
xdotool mousemove --window "$about" 163 182
sleep 0.2
xdotool mousemove --window "$about" 165 183
sleep 0.6
import -window root "$work/hover.png" || fail "no screenshot"
[ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/hover.png" "$MESHMORPH_E2E_KEEP"/
light=$(count_colour "$work/hover.png" '#00ccff' "$((WIDTH))x$((HEIGHT))+$X+$Y")
tip=$(count_colour "$work/hover.png" '#ffffe1' "1280x1024+0+0")
[ "$light" -ge 20 ] || fail "the mail link is not light blue under the pointer ($light pixels)"
[ "$tip" -ge 200 ] || fail "no pale-yellow tip under the mail link ($tip pixels)"

xdotool mousemove 0 0
xdotool windowfocus --sync "$about"
xdotool key Return
wait_gone "$about" || fail "Enter did not close the About box"
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit
echo "PASSED: About box with both links ($blue_home and $blue_mail blue pixels), hover colour and tip; closed"
