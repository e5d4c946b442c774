# Residency holds only while the session bus has a status-notifier host to show the tray icon:
# none at start, one arriving later, one going away and coming back. $2 is the watcher with a host.
. "$(dirname "$0")/lib.sh"
ENTRY="$XDG_CONFIG_HOME/autostart/toravel.desktop"
mkdir -p "$APPDATA"
printf 1 >"$APPDATA/residency.flag"

# No watcher: residency is unavailable although it was chosen, and closing ends the program.
start_app
wait_for 8 is_visible main || fail "main not shown"
log_has "[toravel] 常駐=false 自動起動=false" || fail "residency on without a tray host"
close_main "still running after close without a tray host" exited
PID=""
[ -f "$APPDATA/residency.flag" ] || fail "the user's choice was dropped"

# A host arrives after the start: the switch works again (the page's "residency on" button).
start_app
wait_for 8 is_visible main || fail "main not shown (second start)"
start_tray_host "$2"
wait_for 5 log_has "トレイの表示先=true 常駐=false" || fail "the arriving host was not seen"
m=$(visible_window main)
tries=0
until [ -f "$ENTRY" ] || [ $tries -ge 4 ]; do
  click_in "$m" 200 150
  wait_for 2 test -f "$ENTRY" || true
  tries=$((tries + 1))
done
[ -f "$ENTRY" ] || fail "residency could not be switched on once the host was there"

# The host goes away while the window is in the tray: it shows again, not left running unseen.
close_main "not hidden with a host" hidden
alive || fail "ended with residency on and a host"
stop_tray_host
wait_for 5 log_has "トレイの表示先=false 常駐=false" || fail "the leaving host was not seen"
wait_for 5 is_visible main || fail "the hidden window was not shown again"

# The host comes back: so does residency, and closing hides the window again.
start_tray_host "$2"
wait_for 5 log_has "トレイの表示先=true 常駐=true" || fail "residency did not come back with the host"
close_main "not hidden once the host was back" hidden
alive || fail "ended with residency back on"
pass "tray host"
