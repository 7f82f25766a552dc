# Shared by the end-to-end scripts that run the installed program: a private X server, the
# program installed from the build tree into a scratch prefix, and screenshot helpers.
# Sourced; expects skip and fail to be defined by the script.

for tool in Xvfb xdotool import convert identify cmake; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

work=$(mktemp -d /tmp/meshmorph-e2e-XXXXXX)
# The program keeps its choices in the user's configuration; a run keeps them in its own.
export XDG_CONFIG_HOME="$work/config"
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on a display number it picks itself (-displayfd), so that end-to-end
# runs started at the same moment never share one. A server that dies or does not answer
# while others are starting is replaced by a fresh one, a few times over.
start_x() {
  local attempt
  for attempt in 1 2 3 4 5; do
    try_start_x && return 0
    stop_x
    sleep "$attempt"
  done
  skip "Xvfb could not start: $(tail -n 1 "$work/xvfb.log" 2>/dev/null)"
}

try_start_x() {
  display=""
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
      local n
      n=$(head -n 1 "$work/display")
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then display=":$n"; break; fi
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$display" ] || return 1
  export DISPLAY=$display
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

stop_x() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# Installs the build tree into $work/prefix as `cmake --install` would on a machine.
install_program() {
  cmake --install "$1" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed: $(tail -n 5 "$work/install.log")"
  program="$work/prefix/bin/meshmorph"
  [ -x "$program" ] || fail "the installed program is missing"
  [ -x "$work/prefix/libexec/meshmorph/meshmorph-decode" ] || fail "the installed decode helper is missing"
  [ -f "$work/prefix/share/applications/meshmorph.desktop" ] || fail "no desktop entry installed"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/prefix/share/applications/meshmorph.desktop" >"$work/desktop.log" 2>&1 ||
      fail "the desktop entry is not valid: $(cat "$work/desktop.log")"
  fi
  [ -f "$work/prefix/share/icons/hicolor/256x256/apps/meshmorph.png" ] || fail "no icon installed"
  [ -f "$work/prefix/share/doc/meshmorph/index.html" ] || fail "no user guide installed"
}

start_program() {
  "$program" "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
}

# Starts the program and waits for its main window, captioned $1; its id goes to $main. When
# the program could not reach the display (a server may stop answering while others start), it
# is started again on a fresh server, a few times; any other failure fails the run.
start_main() {
  local caption=$1 attempt
  shift
  for attempt in 1 2 3; do
    start_program "$@"
    main=$(wait_window "$caption") && return 0
    kill -0 "$program_pid" 2>/dev/null || wait "$program_pid" 2>/dev/null
    grep -q "could not be reached" "$work/program.log" ||
      fail "no window captioned \"$caption\"; program said: $(cat "$work/program.log")"
    kill "$program_pid" 2>/dev/null
    program_pid=""
    stop_x
    start_x
  done
  fail "the program could not reach a fresh display three times: $(cat "$work/program.log")"
}

wait_window() {  # caption pattern → window id
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

wait_gone() {  # window id → true once it is no longer shown
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Answers the one message box that is expected now (captioned with the program's name) with
# Enter, sent to that box only: a stray Enter on the main window would switch it to full
# screen.
dismiss_note() {
  local note
  note=$(wait_window "^Meshmorph\$") || return 1
  sleep 0.3
  xdotool windowfocus --sync "$note" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$note" ] || return 1
  xdotool key Return
  wait_gone "$note"
}

# A screenshot of one window: $2.png of window id $1.
shoot() {
  import -window root "$work/screen.png" || fail "no screenshot"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2" || fail "could not crop the screenshot"
}

count_colour() {  # image, colour, crop → pixels of exactly that colour there
  convert "$1" -crop "$3" +repage -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Right-drags in window $1 from its middle, where the picture sits, down and to the right, then
# moves the pointer out of the way.
drag_middle() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local cx=$((WIDTH / 2)) cy=$((HEIGHT / 2)) step
  xdotool mousemove --window "$1" "$cx" "$cy"
  sleep 0.2
  xdotool mousedown 3
  for step in $(seq 1 8); do
    xdotool mousemove --window "$1" $((cx + step * 5)) $((cy + step * 3))
    sleep 0.05
  done
  xdotool mouseup 3
  sleep 0.5
  xdotool mousemove 0 0
  sleep 0.3
}

# Presses the F button of window $1 and answers the note that follows. A drag enables Undo,
# Reset Image and Finalize, so the button is the rightmost of the toolbar buttons that changed
# between screenshots $2 (before the drag) and $3 (after it). On failure, finalize_problem says why.
press_finalize() {
  local strip columns groups fx rows fy
  eval "$(xdotool getwindowgeometry --shell "$1")"
  strip="${WIDTH}x70+0+0"
  columns=$(convert "$2" "$3" -compose difference -composite -crop "$strip" +repage \
    -colorspace gray -threshold 0 -scale "${WIDTH}x1!" -threshold 0 txt:- | awk -F'[,:]' '/#FFFFFF/ {print $1}')
  finalize_problem="the drag changed nothing in the toolbar"
  [ -n "$columns" ] || return 1
  read -r groups fx <<<"$(echo "$columns" | awk 'NR == 1 || $1 > last + 3 {n++; first = $1} {last = $1} END {print n, int((first + last) / 2)}')"
  finalize_problem="only $groups toolbar buttons changed after the drag; expected Undo, Reset Image and F"
  [ "$groups" -ge 3 ] || return 1
  rows=$(convert "$2" "$3" -compose difference -composite -crop "$strip" +repage \
    -colorspace gray -threshold 0 -scale "1x70!" -threshold 0 txt:- | awk -F'[,:]' '/#FFFFFF/ {print $2}')
  fy=$(echo "$rows" | awk 'NR == 1 {first = $1} {last = $1} END {print int((first + last) / 2)}')
  xdotool mousemove --window "$1" "$fx" "$fy" click 1
  finalize_problem="no note after pressing F at $fx,$fy"
  dismiss_note
}

# Saves the picture of window $1 with Ctrl+S, typing the path $2 into the Save dialog; true once
# the file is there.
save_as() {
  xdotool windowfocus --sync "$1"
  xdotool key ctrl+s
  wait_window "^Save As\$" >/dev/null || return 1
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key Return
  for _ in $(seq 50); do [ -s "$2" ] && break; sleep 0.1; done
  [ -s "$2" ] || return 1
  sleep 0.3
}

wait_exit() {
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ "$code" -eq 0 ] || fail "the program ended with $code: $(cat "$work/program.log")"
}
