# The hidden window follows the visible one: after moving and resizing main, switching games
# shows sf6 at the same place and size.
. "$(dirname "$0")/lib.sh"
start_app
wait_for 8 is_visible main || fail "main not shown"
m=$(visible_window main)
# The application reads the move and the resize from its event stream before the click below.
xdotool windowmove --sync "$m" 240 160 windowsize --sync "$m" 1000 720
geo() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9,]*\).*/\1/p;s/.*Geometry: \([0-9x]*\).*/\1/p' | tr '\n' ' '; }
before=$(geo "$m")
echo "main: $before"
click_in "$m" 200 50
wait_for 5 is_visible sf6 || fail "sf6 not shown by the switch"
s=$(visible_window sf6)
at_main() { [ "$(geo "$s")" = "$before" ]; }
wait_for 5 at_main
after=$(geo "$s")
echo "sf6: $after"
is_visible main && fail "main still shown"
[ "$before" = "$after" ] || fail "sf6 at $after, main was at $before"
[ "$(cat "$APPDATA/game-mode.txt")" = "sf6" ] || fail "mode file"
pass "geometry"
