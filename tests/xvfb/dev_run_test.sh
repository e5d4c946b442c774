# The development run: `toravel --dev=<port>` shows the main window's pages from a loopback page
# server of ours (the fixture pages), and the bridge serves them as it serves the embedded pages:
# the one-app probe's calls, events and broadcast all reach main there; sf6 keeps its own pages.
. "$(dirname "$0")/lib.sh"
PORT_FILE="$TORAVEL_TEST_TMP/dev-server.port"
SERVER_LOG="$TORAVEL_TEST_TMP/dev-server.log"
node "$(dirname "$0")/dev-pages-server.mjs" "$(dirname "$0")/pages/out" "$PORT_FILE" >"$SERVER_LOG" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null' EXIT
wait_for 10 test -s "$PORT_FILE" || fail "the page server did not start"
PORT=$(cat "$PORT_FILE")
TORAVEL_ONEAPP_PROBE=1 timeout 50 "$EXE" --dev="$PORT" >"$LOG" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "probe ended with $rc"
log_has "development run: the main window shows the pages of http://127.0.0.1:$PORT" || fail "no development run"
grep -q '^GET /$' "$SERVER_LOG" || fail "main did not ask the page server for its page"
check_probe_reports
line main | grep -q "\"origin\":\"http://127.0.0.1:$PORT\"" || fail "main origin"
line sf6 | grep -q '"origin":"sf6://localhost"' || fail "sf6 origin"

# A malformed port is refused before any window opens.
"$EXE" --dev=localhost:3210 >"$LOG" 2>&1
rc=$?
[ $rc -eq 2 ] || fail "--dev=localhost:3210 ended with $rc"
log_has "development run: \`--dev=localhost:3210\` names no port" || fail "no refusal line"
pass "development run"
