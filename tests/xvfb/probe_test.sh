# The one-app probe end to end: both windows report, answer the ping and the broadcast.
. "$(dirname "$0")/lib.sh"
TORAVEL_ONEAPP_PROBE=1 timeout 50 "$EXE" >"$LOG" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "probe ended with $rc"
F="$XDG_RUNTIME_DIR/toravel/toravel-oneapp-probe.txt"
[ -f "$F" ] || fail "no probe file"
cat "$F"
line() { grep "^$1	" "$F"; }
for w in main sf6; do
  r=$(line $w) || fail "no report of $w"
  echo "$r" | grep -q '"flag":true' || fail "$w: one-app flag missing"
  echo "$r" | grep -q '"ipc":true' || fail "$w: bridge missing"
  echo "$r" | grep -q '"gm":{"oneApp":true,"current":"tekken8"}' || fail "$w: game-mode reply"
  line "$w-ping" >/dev/null || fail "$w did not answer the ping"
  line "$w-bcast" >/dev/null || fail "$w did not answer the broadcast"
done
line main | grep -q '"origin":"toravel://localhost"' || fail "main origin"
line sf6 | grep -q '"origin":"sf6://localhost"' || fail "sf6 origin"
# sf6 is pinged first.
order=$(cut -f1 "$F" | grep -e -ping | tr '\n' ' ')
[ "$order" = "sf6-ping main-ping " ] || fail "ping order: $order"
pass "one-app probe"
