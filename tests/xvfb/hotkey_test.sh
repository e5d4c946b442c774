# Ctrl+Shift+K pressed through XTest reaches the hot-key handler; a key another client holds
# gives the registration failure line.
. "$(dirname "$0")/lib.sh"
GRAB=$2
start_app
# The key is grabbed during start-up, before the event loop runs; the window shows only later, from it.
wait_for 8 is_visible main || fail "main not shown"
xdotool key ctrl+shift+k
wait_for 5 log_has "[toravel] OCRエラー: " || fail "the hot key did not reach the scan task"
n=$(grep -c "OCRエラー" "$LOG")
[ "$n" -eq 1 ] || fail "one press gave $n scan tasks"
log_has "ホットキー登録に失敗" && fail "registration failed without a competitor"
# Held down (the server repeats the key): still one scan task for the one press.
xdotool keydown ctrl+shift+k; sleep 1.5; xdotool keyup ctrl+shift+k
wait_for 5 sh -c "[ \$(grep -c OCRエラー '$LOG') -ge 2 ]" || fail "the held key started no task"
# One more press, after the repeats of the held key in the same event stream: once its task has
# logged, a task a repeat had started would have logged too.
xdotool key ctrl+shift+k
wait_for 5 sh -c "[ \$(grep -c OCRエラー '$LOG') -ge 3 ]" || fail "the press after the held key started no task"
n=$(grep -c "OCRエラー" "$LOG")
[ "$n" -eq 3 ] || fail "holding the key gave $((n - 2)) scan tasks"
stop_app

: >"$LOG"
"$GRAB" >"$TORAVEL_TEST_TMP/grab.log" 2>&1 &
gpid=$!
wait_for 5 grep -q grabbed "$TORAVEL_TEST_TMP/grab.log" || fail "helper did not grab"
start_app
wait_for 8 log_has "[toravel] ホットキー登録に失敗（他のアプリが Ctrl+Shift+K を使用中の可能性）: " || { kill $gpid; fail "no failure line"; }
alive || { kill $gpid; fail "ended after a failed grab"; }
kill $gpid
pass "hot key"
