#!/bin/sh
# From a versus screen to a logged match, everything real: the toravel program with the page
# exports and its scan threads, our fake game window showing the frames of
# toravel-test-scan-frames. The page probe (log-e2e-probe.js through TORAVEL_PAGE_PROBE) keeps
# what the window's page heard, routed and stored in the stash file; this script shows the next
# frame once the page has acted on the last one, and check-log-e2e.mjs checks the end state.
#   tekken8: versus → the sheet route opens; round marks win, loss, win → the record; no marks
#            (away) → the probe opens /log and /log/list in the main window.
#   sf6:     versus → the sheet route; YOU on the right → the user is 2P and the sheets swap;
#            RESULT → the placeholder record; then /log and /log/list in the sf6 window.
# Runs inside run-in-xvfb.sh.
# Usage: log_e2e_test.sh <toravel> <fake-game-window> <scan-frames> <tekken8 | sf6>
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_window.sh"
FAKE=$2
FRAMES=$3
GAME=$4
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$TORAVEL_TEST_TMP/log-e2e"
RECORD="$APPDATA/preRestoreStash.json"

mkdir -p "$DIR" "$APPDATA"
"$FRAMES" "$DIR" "$GAME" || fail "could not make the $GAME frames"

case $GAME in
  tekken8)
    origin="toravel://localhost"; title=$(printf 'TEKKEN\342\204\242 8'); games=3
    settings='{"autoScan":true,"lang":"en"}' ;;
  sf6)
    origin="sf6://localhost"; title="Street Fighter 6"; games=0
    # The battle-log link on: the placeholder record is made only then. Japanese pages, which
    # name Akuma by his printed name GOUKI.
    settings='{"autoScan":true,"lang":"ja","sf6BbcEnabled":true,"sf6BbcSid":"1234567890"}'
    printf ' sf6\n' >"$APPDATA/game-mode.txt" ;;
  *) fail "unknown game $GAME" ;;
esac
{
  printf 'window.__TORAVEL_E2E__ = {"origin":"%s","games":%s,"settings":%s};\n' "$origin" "$games" "$settings"
  cat "$HERE/log-e2e-probe.js"
} >"$DIR/probe.js"

TORAVEL_PAGE_PROBE="$DIR/probe.js" start_app
has() { grep -q "\"$1\":true" "$RECORD" 2>/dev/null; }
# Generous deadlines: a loaded 2-core machine renders the first page slowly.
wait_for 60 has ready || fail "the page never reported"

start_game "$DIR" "$FAKE" "$title" 15
show() { echo "show $DIR/$1.rgba" >&4; }

show vs
wait_for 45 has sheetOpened || fail "no sheet route opened for the versus screen"
if [ "$GAME" = tekken8 ]; then
  show result
  wait_for 30 has recorded || fail "no match record with the three games"
  show away
else
  show you
  wait_for 30 has youHeard || fail "the YOU marker was not heard"
  swapped() { grep -q '"pSide":"2P"' "$RECORD" 2>/dev/null; }
  wait_for 15 swapped || fail "the user's side did not become 2P"
  show result
  wait_for 30 has recorded || fail "no placeholder record for the result screen"
fi
wait_for 90 has done || fail "the log pages were not read"
quit_game
cp "$RECORD" "$DIR/record.json"
# What the page kept stays in the test output for a person to read.
if [ -n "${TORAVEL_TEST_OUTPUT:-}" ] && mkdir -p "$TORAVEL_TEST_OUTPUT/log-e2e"; then
  cp "$DIR/record.json" "$TORAVEL_TEST_OUTPUT/log-e2e/$GAME-record.json"
fi
node "$HERE/check-log-e2e.mjs" "$GAME" "$DIR/record.json" "$DIR/expected.json" "$HERE/../.." ||
  { cat "$DIR/record.json" >&2; echo >&2; fail "wrong end state"; }
pass "$GAME: versus screen to a logged match"
