# A second launch hands over and ends with 0: with --autostart nothing is shown, without it the
# current game's window is.
. "$(dirname "$0")/lib.sh"
start_app --autostart
wait_for 10 sh -c '[ -S "$XDG_RUNTIME_DIR/toravel/com.toravel.app-sim.sock" ]' || fail "no instance socket"
sleep 1
timeout 10 "$EXE" --autostart >>"$LOG" 2>&1 || fail "second launch with --autostart ended with $?"
sleep 1
is_visible main && fail "a log-on second launch showed the window"
timeout 10 "$EXE" >>"$LOG" 2>&1 || fail "second launch ended with $?"
wait_for 5 is_visible main || fail "second launch did not show the window"
alive || fail "first instance ended"
pass "second launch"
