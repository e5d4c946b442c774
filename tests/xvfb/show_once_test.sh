# The current game's window is shown once: at notify_ui_ready (TEKKEN 8 page), or by the 8 s
# fallback (Street Fighter 6 mode, whose test page never reports ready); never after --autostart.
# Deadlines are generous and only the 8 s lower bound is timed: on a loaded machine the page may
# report ready after 8 s, when the fallback has rightly shown the window already.
. "$(dirname "$0")/lib.sh"
start_app
wait_for 30 is_visible main || fail "main not shown after notify_ui_ready"
is_visible sf6 && fail "sf6 shown too"
stop_app

mkdir -p "$APPDATA"
printf ' sf6\n' >"$APPDATA/game-mode.txt"
t0=$(now_ds)
start_app
wait_for 30 is_visible sf6 || fail "sf6 not shown by the 8 s fallback"
t1=$(now_ds)
[ $((t1 - t0)) -ge 70 ] || fail "sf6 shown before 8 s ($((t1 - t0)) tenths)"
is_visible main && fail "main shown in sf6 mode"
stop_app

rm -f "$APPDATA/game-mode.txt"
start_app --autostart
sleep 10
alive || fail "ended before 10 s"
is_visible main && fail "window shown after --autostart"
is_visible sf6 && fail "sf6 shown after --autostart"
pass "show once"
