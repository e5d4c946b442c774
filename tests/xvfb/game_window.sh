# The fake game window of the Xvfb tests, driven through a pipe on fd 4; sourced after lib.sh.
#   start_game <folder> <fake-game-window> <title> <seconds>: starts it and waits until it is ready
#   quit_game: asks it to quit and waits for it to end
#   stop_game: kills it if it still runs (also run on exit)
GAME_PID=""
GAME_DIR=""
stop_game() {
  [ -n "$GAME_PID" ] || return 0
  exec 4>&-
  kill "$GAME_PID" 2>/dev/null
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
}
trap stop_game EXIT
game_ready() { grep -qx ready "$GAME_DIR/game-out"; }
start_game() {
  GAME_DIR=$1
  mkfifo "$GAME_DIR/game-in"
  "$2" "$3" <"$GAME_DIR/game-in" >"$GAME_DIR/game-out" 2>&1 &
  GAME_PID=$!
  exec 4>"$GAME_DIR/game-in"
  wait_for "$4" game_ready || fail "the fake game window did not start"
}
quit_game() {
  echo quit >&4
  exec 4>&-
  wait "$GAME_PID"
  GAME_PID=""
}
