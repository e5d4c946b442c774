#!/bin/sh
# Killed at a bad moment, started again: the toravel program with the real page exports, its scan
# threads and our fake TEKKEN 8 window cycling through the versus, result and away frames. In each
# round the page probe (kill-probe.js through TORAVEL_PAGE_PROBE) writes a player's kinds of data
# and keeps a ledger of what the page reported saved in the stash file; the test kills the program
# with SIGKILL at a seeded random moment (the program alone, or the program and its WebKit
# processes at once, as a power cut does), checks that every state file parses, and starts it
# again. At the next start the probe reads the store: nothing the page reported saved may be gone,
# no stored value may be unreadable. check-kill.mjs keeps the books.
# Runs inside run-in-xvfb.sh.
# Usage: kill_test.sh <toravel> <fake-game-window> <scan-frames> [--rounds N] [--seed S]
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_window.sh"
FAKE=$2
FRAMES=$3
shift 3
ROUNDS=16
SEED=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) ROUNDS=$2; shift 2 ;;
    --seed) SEED=$2; shift 2 ;;
    *) fail "unknown argument $1" ;;
  esac
done
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$TORAVEL_TEST_TMP/kill"
LEDGER="$APPDATA/preRestoreStash.json"
LOCALDATA="$XDG_DATA_HOME/com.toravel.app"
STATE="$DIR/state.json"
echo "kill-test: seed $SEED, $ROUNDS rounds (again: --seed $SEED --rounds $ROUNDS)"

mkdir -p "$DIR" "$APPDATA"
"$FRAMES" "$DIR" tekken8 || fail "could not make the frames"
node "$HERE/check-kill.mjs" plan "$SEED" "$ROUNDS" >"$DIR/plan" || fail "no plan"

start_game "$DIR" "$FAKE" "$(printf 'TEKKEN\342\204\242 8')" 15
# The game keeps playing through every round: a versus screen, the result, away from the game.
(
  while :; do
    for f in vs result away; do echo "show $DIR/$f.rgba" >&4 || exit 0; sleep 2; done
  done
) &
CYCLER=$!
stop_all() { kill "$CYCLER" 2>/dev/null; stop_game; }
trap stop_all EXIT

# The program and every process below it.
tree() {
  for p in "$@"; do
    echo "$p"
    tree $(ps -o pid= --ppid "$p" 2>/dev/null)
  done
}
gone() {
  for p in $PIDS; do kill -0 "$p" 2>/dev/null && return 1; done
  return 0
}
round_ready() {
  grep -q "\"round\":$1,\"ready\":true" "$LEDGER" 2>/dev/null
}
start_round() {
  {
    printf 'window.__TORAVEL_KILL__ = {"origin":"toravel://localhost","round":%s,"seed":%s,' "$1" "$2"
    printf '"settings":{"autoScan":true,"lang":"en"}};\n'
    cat "$HERE/kill-probe.js"
  } >"$DIR/probe.js"
  TORAVEL_PAGE_PROBE="$DIR/probe.js" start_app
  # Generous: a loaded 2-core machine renders the first page slowly.
  wait_for 60 round_ready "$1" || fail "round $1: the page never reported"
}
check_files() {
  node "$HERE/check-kill.mjs" files "$APPDATA" "$LOCALDATA" || fail "round $1: a state file does not parse"
}
# Once the page of a restart reported, the program's start has dropped what the writes of the
# kills before it left: no temp file of an earlier run may be there any more (a write of the
# running program in flight has its own pid in the name).
RUNTIME="$XDG_RUNTIME_DIR/toravel"
STALE=0
TEMPS=0
check_restart() {
  left=$(node "$HERE/check-kill.mjs" stale "$PID" "$APPDATA" "$LOCALDATA" "$RUNTIME") || fail "round $1: no count of temp files"
  [ "$left" -eq 0 ] || STALE=$((STALE + 1))
  TEMPS=$((TEMPS + left))
}

round=1
while read -r delay mode seed <&5; do
  start_round "$round" "$seed"
  [ "$round" -gt 1 ] && check_restart "$round"
  if [ "$round" -gt 1 ]; then
    node "$HERE/check-kill.mjs" round "$STATE" "$DIR/killed.json" "$LEDGER" "$DIR/evidence.json" || fail "after round $((round - 1))"
    node "$HERE/check-kill.mjs" summary "$STATE"
  fi
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  PIDS=$(tree "$PID")
  if [ "$mode" = tree ]; then kill -KILL $PIDS 2>/dev/null; else kill -KILL "$PID"; fi
  wait "$PID" 2>/dev/null
  PID=""
  # WebKit's processes end once the program is gone.
  wait_for 20 gone || fail "round $round: processes left after the kill: $PIDS"
  check_files "$round"
  cp "$LEDGER" "$DIR/killed.json"
  node "$HERE/check-kill.mjs" evidence "$APPDATA" "$DIR/evidence.json"
  echo "kill-test: round $round, killed the $mode after $delay ms"
  round=$((round + 1))
done 5<"$DIR/plan"

# One more start reads what the last round left, then the program ends as a user ends it.
start_round "$round" 1
check_restart "$round"
node "$HERE/check-kill.mjs" round "$STATE" "$DIR/killed.json" "$LEDGER" "$DIR/evidence.json" || fail "after round $((round - 1))"
stop_app
check_files "$round"
node "$HERE/check-kill.mjs" summary "$STATE"
echo "kill-test: $TEMPS temp files of earlier runs still there after the restarts' clean-up ($STALE of $ROUNDS restarts)"
[ "$STALE" -eq 0 ] || fail "temp files of writes cut short outlived a restart"
pass "$ROUNDS kills, nothing reported saved was lost (seed $SEED)"
