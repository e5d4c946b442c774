# The one-app probe end to end: both windows report, answer the ping and the broadcast.
. "$(dirname "$0")/lib.sh"
TORAVEL_ONEAPP_PROBE=1 timeout 50 "$EXE" >"$LOG" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "probe ended with $rc"
check_probe_reports
for w in main sf6; do line $w | grep -q '"flag":true' || fail "$w: one-app flag missing"; done
line main | grep -q '"origin":"toravel://localhost"' || fail "main origin"
line sf6 | grep -q '"origin":"sf6://localhost"' || fail "sf6 origin"
# sf6 is pinged first.
order=$(cut -f1 "$F" | grep -e -ping | tr '\n' ' ')
[ "$order" = "sf6-ping main-ping " ] || fail "ping order: $order"
pass "one-app probe"
