#!/bin/sh
# The scan events through the real bridge: the shell with the scan-events fixture pages runs its
# real TEKKEN 8 scan thread; our fake game window shows a versus frame; the main window's page
# turns auto scan on, hears scan-status, ocr-result, scan-fired and player-names, and keeps what
# it heard in its stash file, which check-scan-events.mjs compares with a direct reading.
# Runs inside run-in-xvfb.sh. Usage: scan_events_test.sh <shell> <fake-game-window> <scan-frames>
. "$(dirname "$0")/lib.sh"
FAKE=$2
FRAMES=$3
DIR="$TORAVEL_TEST_TMP/scan"
RECORD="$APPDATA/preRestoreStash.json"
GAME_PID=""
stop_game() {
  [ -n "$GAME_PID" ] || return 0
  exec 4>&-
  kill "$GAME_PID" 2>/dev/null
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
}
trap stop_game EXIT

mkdir -p "$DIR"
"$FRAMES" "$DIR" || fail "could not make the versus frame"

start_app
page_ready() { grep -q '"ready":true' "$RECORD" 2>/dev/null; }
wait_for 30 page_ready || fail "the page did not report ready"

# The game window, driven through a pipe.
mkfifo "$DIR/game-in"
"$FAKE" "$(printf 'TEKKEN\342\204\242 8')" <"$DIR/game-in" >"$DIR/game-out" 2>&1 &
GAME_PID=$!
exec 4>"$DIR/game-in"
game_ready() { grep -qx ready "$DIR/game-out"; }
wait_for 10 game_ready || fail "the fake game window did not start"

events() { grep -o "\"name\":\"$1\"" "$RECORD" 2>/dev/null | wc -l; }
heard() { [ "$(events "$1")" -ge "$2" ]; }
wait_for 15 heard scan-status 1 || fail "the page heard no scan-status"
echo "show $DIR/vs.rgba" >&4
wait_for 15 heard scan-fired 1 || fail "the page heard no scan-fired"
wait_for 40 heard player-names 1 || fail "the page heard no player-names"
echo quit >&4
exec 4>&-
wait "$GAME_PID"
GAME_PID=""
wait_for 10 heard scan-status 2 || fail "the page heard no scan-status after the window closed"
sleep 1  # anything sent after the last expected event would show as an extra one
cp "$RECORD" "$DIR/record.json"
cat "$DIR/record.json"; echo
node "$(dirname "$0")/check-scan-events.mjs" "$DIR/record.json" "$DIR/expected.json" || fail "wrong events"
pass "scan events reach the page"
