# Helpers of the Xvfb tests; sourced by each test, which runs inside run-in-xvfb.sh.
# $1 of the test is the toravel executable to run.
set -u
EXE=$1
LOG="$TORAVEL_TEST_TMP/toravel.log"
APPDATA="$XDG_CONFIG_HOME/com.toravel.app"
PID=""

WATCHER_PID=""
fail() { echo "FAIL: $*" >&2; [ -f "$LOG" ] && { echo "--- toravel log" >&2; cat "$LOG" >&2; }; stop_app; stop_tray_host; exit 1; }
pass() { echo "PASS: $*"; stop_app; stop_tray_host; exit 0; }

# start_tray_host <watcher>: a status-notifier watcher with a host on this session bus, as a
# desktop with a tray has (without one the program offers no residency).
start_tray_host() {
  "$1" >"$TORAVEL_TEST_TMP/watcher.log" 2>&1 &
  WATCHER_PID=$!
  wait_for 5 grep -q '^ready' "$TORAVEL_TEST_TMP/watcher.log" || fail "the tray watcher did not start"
}
stop_tray_host() {
  if [ -n "$WATCHER_PID" ] && kill -0 "$WATCHER_PID" 2>/dev/null; then kill "$WATCHER_PID"; wait "$WATCHER_PID" 2>/dev/null; fi
  WATCHER_PID=""
}

start_app() {
  "$EXE" "$@" >>"$LOG" 2>&1 &
  PID=$!
}
stop_app() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; fi
  PID=""
}
alive() { kill -0 "$PID" 2>/dev/null; }

# Window id of the mapped window of label $1 ("main" / "sf6"), or nothing.
visible_window() { xdotool search --onlyvisible --classname "^toravel-$1\$" 2>/dev/null | head -n1; }
any_window() { xdotool search --classname "^toravel-$1\$" 2>/dev/null | head -n1; }

# wait_for <seconds> <command...>: polls every 0.2 s; returns 1 on timeout. The seconds are what a
# quiet machine needs; a loaded two-core runner gets three times as long (a wait ends as soon as its
# state is there, so only a failure takes longer).
WAIT_SCALE=3
wait_for() {
  limit=$(( $1 * 5 * WAIT_SCALE )); shift
  n=0
  while [ $n -lt $limit ]; do
    if "$@"; then return 0; fi
    sleep 0.2; n=$((n + 1))
  done
  return 1
}
is_visible() { [ -n "$(visible_window "$1")" ]; }
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
exited() { ! alive; }
hidden() { ! is_visible main; }

# close_main <failure text> <command...>: sends the close key to the shown main window and waits
# for the command to hold. On a loaded machine the window manager can drop the close key of a window
# that has only just been shown, so a window still on screen gets the key again (three tries in
# all); a window gone from the screen without the command holding is the fault, and fails.
close_main() {
  msg=$1; shift
  tries=0
  while :; do
    w=$(visible_window main)
    [ -n "$w" ] || fail "$msg"
    xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4
    tries=$((tries + 1))
    wait_for 5 "$@" && return 0
    is_visible main && [ "$tries" -lt 3 ] || fail "$msg"
  done
}

# Seconds since the epoch with tenths, for timing windows.
now_ds() { date +%s%1N; }

# Clicks at (x, y) inside window $1 (client coordinates).
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The one-app probe's report (TORAVEL_ONEAPP_PROBE=1): prints it, checks that main and sf6 each have
# the bridge, answered the game-mode call, the ping and the broadcast. Defines line() for more checks.
check_probe_reports() {
  F="$XDG_RUNTIME_DIR/toravel/toravel-oneapp-probe.txt"
  [ -f "$F" ] || fail "no probe file"
  cat "$F"
  for w in main sf6; do
    r=$(line $w) || fail "no report of $w"
    echo "$r" | grep -q '"ipc":true' || fail "$w: bridge missing"
    echo "$r" | grep -q '"gm":{"oneApp":true,"current":"tekken8"}' || fail "$w: game-mode reply"
    line "$w-ping" >/dev/null || fail "$w did not answer the ping"
    line "$w-bcast" >/dev/null || fail "$w did not answer the broadcast"
  done
}
line() { grep "^$1	" "$F"; }
