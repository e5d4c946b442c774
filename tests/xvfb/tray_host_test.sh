# Residency holds only while the session bus has a status-notifier host to show the tray icon:
# none at start, one arriving later, and one going away. $2 is the watcher with a host.
. "$(dirname "$0")/lib.sh"
close_window() { xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4; }
mkdir -p "$APPDATA"
printf 1 >"$APPDATA/residency.flag"

# No watcher: residency is unavailable although it was chosen, and closing ends the program.
start_app
wait_for 8 is_visible main || fail "main not shown"
log_has "[toravel] 常駐=false 自動起動=false" || fail "residency on without a tray host"
close_window "$(visible_window main)"
wait_for 5 exited || fail "still running (unseen) after close without a tray host"
PID=""
[ -f "$APPDATA/residency.flag" ] || fail "the user's choice was dropped"

# A host arrives after the start: residency comes on, and closing hides the window.
start_app
wait_for 8 is_visible main || fail "main not shown (second start)"
start_tray_host "$2"
wait_for 5 log_has "トレイの表示先=true 常駐=true" || fail "the arriving host was not seen"
close_window "$(visible_window main)"
wait_for 5 sh -c "! xdotool search --onlyvisible --classname '^toravel-main\$' >/dev/null" || fail "not hidden with a host"
alive || fail "ended with residency on and a host"

# The host goes away: residency ends, the hidden window shows again, and closing it ends the program.
stop_tray_host
wait_for 5 log_has "トレイの表示先=false 常駐=false" || fail "the leaving host was not seen"
wait_for 5 is_visible main || fail "the hidden window was not shown again"
close_window "$(visible_window main)"
wait_for 5 exited || fail "still running after close once the host left"
PID=""
pass "tray host"
