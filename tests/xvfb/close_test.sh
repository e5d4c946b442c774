# Closing the shown window: residency off ends the process with 0; residency on hides it and the
# process (with its tray icon) stays.
. "$(dirname "$0")/lib.sh"
# The desktop has a tray: $2 is the status-notifier watcher.
start_tray_host "$2"
start_app
wait_for 8 is_visible main || fail "main not shown"
close_main "still running after close with residency off" exited
wait "$PID"; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
PID=""
[ -f "$APPDATA/.window-state.json" ] || fail "window state not saved"

printf 1 >"$APPDATA/residency.flag"
start_app
wait_for 8 is_visible main || fail "main not shown (residency on)"
log_has "[toravel] 常駐=true 自動起動=false" || fail "start line"
close_main "not hidden" hidden
sleep 1
alive || fail "ended with residency on"
[ -f "$XDG_RUNTIME_DIR/toravel/toravel-tray.png" ] || fail "no tray icon image"
pass "close"
