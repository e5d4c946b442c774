# set_residency writes the XDG autostart entry and removes it again.
. "$(dirname "$0")/lib.sh"
# The desktop has a tray: $2 is the status-notifier watcher.
start_tray_host "$2"
ENTRY="$XDG_CONFIG_HOME/autostart/toravel.desktop"
start_app
wait_for 8 is_visible main || fail "main not shown"
m=$(visible_window main)
# click_until <y> <check...>: the first click on a window that just showed may only give it focus;
# clicking the same button again makes the same call.
click_until() {
  y=$1; shift
  tries=0
  while [ $tries -lt 4 ]; do
    click_in "$m" 200 "$y"
    if wait_for 2 "$@"; then return 0; fi
    tries=$((tries + 1))
  done
  return 1
}
entry_gone() { [ ! -f "$ENTRY" ]; }
click_until 150 test -f "$ENTRY" || fail "no autostart entry"
cat "$ENTRY"
grep -q '^Exec=".*" --autostart$' "$ENTRY" || fail "Exec line"
[ -f "$APPDATA/residency.flag" ] || fail "no residency flag"
click_until 250 entry_gone || fail "autostart entry not removed"
[ -f "$APPDATA/residency.flag" ] && fail "residency flag left"
pass "set_residency"
