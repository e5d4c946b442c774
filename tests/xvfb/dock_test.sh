#!/bin/sh
# The dock of the real pages in the real main window: its Match Scan button and automatic scan
# switch reach the native side (the manual-scan log and the scan trace's gate line), and the
# switch's dot follows scan-status when our fake TEKKEN 8 window comes and goes.
# Runs inside run-in-xvfb.sh. Usage: dock_test.sh <toravel> <fake-game-window> <window-pixels> [out-dir]
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_window.sh"
FAKE=$2
PIX=$3
OUT=${4:-$TORAVEL_TEST_TMP/out}
RUN="$XDG_RUNTIME_DIR/toravel"
DIR="$TORAVEL_TEST_TMP/dock"
mkdir -p "$DIR" "$OUT"

# A returning player: the how-to guide was seen before (the program's own store copy puts the mark back
# before the page reads it), so no guide opens over the dock while the test clicks it.
mkdir -p "$APPDATA/pageStore/main"
printf '{"key":"toravel.guideAuto","n":1,"v":"done"}' >"$APPDATA/pageStore/main/toravel.guideAuto.json"
start_app
wait_for 30 is_visible main || fail "the main window did not show"
WIN=$(visible_window main)
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The dock sits 12 px from the bottom-left corner, 48 px high; its controls have fixed widths.
Y=$((HEIGHT - 36))
# The switch's 12 px dot: x 260-272 and centred on the dock; its text starts right of x 280.
DOT_Y=$((HEIGHT - 42))
dot() { "$PIX" find "$WIN" 258 "$DOT_Y" 16 12 "$1" "$2" "$3" 14; }
shot() { "$PIX" shot "$WIN" "$OUT/dock-$1.png" || true; }
grey() { dot 92 101 117; }
caution() { dot 240 180 60; }
positive() { dot 127 185 138; }
wait_for 40 grey || { shot start; fail "the dock did not show its switch off"; }
shot off

# click_until <x> <check>: the first click on a window that just showed may only give it focus.
click_until() {
  tries=0
  while [ $tries -lt 4 ]; do
    xdotool windowactivate --sync "$WIN" 2>/dev/null
    xdotool mousemove --window "$WIN" "$1" "$Y"
    sleep 0.3
    xdotool click 1
    if wait_for 3 "$2"; then return 0; fi
    tries=$((tries + 1))
  done
  return 1
}
manual_logged() { [ -s "$RUN/toravel-manual-scan.log" ]; }
click_until 80 manual_logged || { shot capture; ls -la "$RUN" "$TORAVEL_TEST_TMP" >&2; fail "the Match Scan button did not reach capture_now"; }

not_grey() { ! grey; }
click_until 350 not_grey || { shot toggle; fail "the switch did not flip"; }
gate_logged() { grep -q '"reason":"gate","flag":"auto","value":true,"why":"toggle"' "$RUN/toravel-scan-trace.jsonl" 2>/dev/null; }
wait_for 10 gate_logged || { shot toggle; fail "the switch did not reach set_auto_scan with why toggle"; }
wait_for 10 caution || { shot toggle; fail "the switch does not show on and waiting"; }
shot waiting

start_game "$DIR" "$FAKE" "$(printf 'TEKKEN\342\204\242 8')" 10
# The game window opens on top, whenever it maps; the dot is read with the main window raised in front again.
positive_in_front() { positive && return 0; xdotool windowactivate "$WIN" 2>/dev/null; xdotool windowraise "$WIN" 2>/dev/null; return 1; }
wait_for 20 positive_in_front || { shot present; fail "scan-status did not turn the dot to scanning"; }
shot scanning
quit_game
wait_for 20 caution || { shot gone; fail "scan-status did not turn the dot back to waiting"; }
pass "the dock reaches the native side and follows scan-status"
