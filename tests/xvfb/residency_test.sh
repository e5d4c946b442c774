# set_residency writes the XDG autostart entry and removes it again.
. "$(dirname "$0")/lib.sh"
ENTRY="$XDG_CONFIG_HOME/autostart/toravel.desktop"
start_app
wait_for 8 is_visible main || fail "main not shown"
m=$(visible_window main)
sleep 1
click_in "$m" 200 150
wait_for 5 test -f "$ENTRY" || fail "no autostart entry"
cat "$ENTRY"
grep -q '^Exec=".*" --autostart$' "$ENTRY" || fail "Exec line"
[ -f "$APPDATA/residency.flag" ] || fail "no residency flag"
click_in "$m" 200 250
wait_for 5 sh -c "[ ! -f '$ENTRY' ]" || fail "autostart entry not removed"
[ -f "$APPDATA/residency.flag" ] && fail "residency flag left"
pass "set_residency"
