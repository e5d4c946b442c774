# The current game's window is shown once: at notify_ui_ready (TEKKEN 8 page), or by the 8 s
# fallback (Street Fighter 6 mode, whose test page never reports ready); never after --autostart,
# up to the check at 20 s that ends a log-on start without residency.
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
t0=$(now_ds)
start_app --autostart
# Started at log-on without residency, the application looks 12 s after the 8 s fallback's turn:
# with no window shown it says so and ends; a shown window would keep it running.
wait_for 40 log_has "自動起動と常駐設定がズレていたため、自動起動を解除して終了します" || {
  is_visible main && fail "window shown after --autostart"
  is_visible sf6 && fail "sf6 shown after --autostart"
  fail "no end of the log-on start without residency"
}
t1=$(now_ds)
[ $((t1 - t0)) -ge 190 ] || fail "ended before 20 s ($((t1 - t0)) tenths)"
wait_for 5 exited || fail "still running after its last line"
pass "show once"
