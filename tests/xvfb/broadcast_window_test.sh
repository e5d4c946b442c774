#!/bin/sh
# The broadcast page resizes the real main window through the granted window commands: from full
# screen, entering gives a framed 1600 × 900 window centred on the screen; leaving the page gives
# 1280 × 860, centred. The page probe (broadcast-probe.js) drives the page; this script reads the
# window from the X server. Runs inside run-in-xvfb.sh (a 1920 × 1080 screen).
# Usage: broadcast_window_test.sh <toravel>
. "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
STASH="$APPDATA/preRestoreStash.json"

TORAVEL_PAGE_PROBE="$HERE/broadcast-probe.js" start_app
has() { grep -q "\"$1\":" "$STASH" 2>/dev/null; }
wait_for 60 has fullscreen || fail "the window never went full screen"
wait_for 30 has entered || { cat "$STASH" >&2 2>/dev/null; fail "the broadcast page did not get a 1600 x 900 window"; }
WIN=$(visible_window main)
[ -n "$WIN" ] || fail "no main window"

# Client size and place as the X server has them (full screen would be the whole 1920 x 1080 screen).
geometry() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; }
# centred <width> <height>: the framed window sits in the screen's middle: the client area starts
# at the frame's border on the left and below the frame's title bar (decorations shown) at the top.
centred() {
  geometry
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ] || return 1
  cx=$(( (1920 - $1) / 2 )); cy=$(( (1080 - $2) / 2 ))
  [ "$X" -ge "$cx" ] && [ "$X" -le $((cx + 16)) ] && [ "$Y" -gt "$cy" ] && [ "$Y" -le $((cy + 48)) ]
}
wait_for 10 centred 1600 900 || { geometry; fail "entered at ${WIDTH}x${HEIGHT}+${X}+${Y}, not 1600x900 centred"; }
echo "entered: ${WIDTH}x${HEIGHT}+${X}+${Y}"

left() { grep -q '"step":"left"' "$STASH" 2>/dev/null; }
# The key goes through XTEST to the focused window: WebKit ignores keys sent to a window directly.
press_f9() {
  xdotool windowactivate --sync "$WIN" 2>/dev/null
  xdotool mousemove --window "$WIN" 800 400 2>/dev/null
  xdotool key F9
  wait_for 3 left
}
tries=0
until press_f9; do
  tries=$((tries + 1))
  [ $tries -lt 5 ] || { cat "$STASH" >&2; fail "leaving the page did not give a 1280 x 860 window"; }
done
wait_for 10 centred 1280 860 || { geometry; fail "left at ${WIDTH}x${HEIGHT}+${X}+${Y}, not 1280x860 centred"; }
echo "left: ${WIDTH}x${HEIGHT}+${X}+${Y}"
pass "the broadcast page sizes the real window on entry and exit"
