#!/bin/sh
# The scan events through the real bridge: the shell with the scan-events fixture pages runs its
# real TEKKEN 8 scan thread; our fake game window shows a versus frame; the main window's page
# turns auto scan on, hears scan-status, ocr-result, scan-fired and player-names, and keeps what
# it heard in its stash file, which check-scan-events.mjs compares with a direct reading.
# Runs inside run-in-xvfb.sh. Usage: scan_events_test.sh <shell> <fake-game-window> <scan-frames>
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_window.sh"
FAKE=$2
FRAMES=$3
DIR="$TORAVEL_TEST_TMP/scan"
RECORD="$APPDATA/preRestoreStash.json"

mkdir -p "$DIR"
"$FRAMES" "$DIR" || fail "could not make the versus frame"

start_app
page_ready() { grep -q '"ready":true' "$RECORD" 2>/dev/null; }
wait_for 30 page_ready || fail "the page did not report ready"

# The game window, driven through a pipe.
start_game "$DIR" "$FAKE" "$(printf 'TEKKEN\342\204\242 8')" 10

events() { grep -o "\"name\":\"$1\"" "$RECORD" 2>/dev/null | wc -l; }
heard() { [ "$(events "$1")" -ge "$2" ]; }
wait_for 15 heard scan-status 1 || fail "the page heard no scan-status"
echo "show $DIR/vs.rgba" >&4
wait_for 15 heard scan-fired 1 || fail "the page heard no scan-fired"
wait_for 40 heard player-names 1 || fail "the page heard no player-names"
quit_game
wait_for 10 heard scan-status 2 || fail "the page heard no scan-status after the window closed"
sleep 1  # anything sent after the last expected event would show as an extra one
cp "$RECORD" "$DIR/record.json"
cat "$DIR/record.json"; echo
node "$(dirname "$0")/check-scan-events.mjs" "$DIR/record.json" "$DIR/expected.json" || fail "wrong events"
pass "scan events reach the page"
