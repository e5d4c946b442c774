# Closing the shown window: residency off ends the process with 0; residency on hides it and the
# process (with its tray icon) stays.
. "$(dirname "$0")/lib.sh"
# The desktop has a tray: $2 is the status-notifier watcher.
start_tray_host "$2"
close_window() { xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4; }
start_app
wait_for 8 is_visible main || fail "main not shown"
w=$(visible_window main)
close_window "$w"
wait_for 5 exited || fail "still running after close with residency off"
wait "$PID"; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
PID=""
[ -f "$APPDATA/.window-state.json" ] || fail "window state not saved"

printf 1 >"$APPDATA/residency.flag"
start_app
wait_for 8 is_visible main || fail "main not shown (residency on)"
log_has "[toravel] 常駐=true 自動起動=false" || fail "start line"
w=$(visible_window main)
close_window "$w"
wait_for 5 sh -c "! xdotool search --onlyvisible --classname '^toravel-main\$' >/dev/null" || fail "not hidden"
sleep 1
alive || fail "ended with residency on"
[ -f "$XDG_RUNTIME_DIR/toravel/toravel-tray.png" ] || fail "no tray icon image"
pass "close"
