# The clip placement probe in the real program: a post on the loopback viewer, one placement.
# Usage: clip_probe_test.sh <toravel>
set -eu
. "$(dirname "$0")/fixture.sh"
exe=$1
appdata="$XDG_CONFIG_HOME/com.toravel.app"
mkdir -p "$appdata"
# main where we know it: the new clip window goes beside it.
printf '{"main":{"x":100,"y":50,"width":1000,"height":700,"maximized":false}}' >"$appdata/.window-state.json"
log="$TORAVEL_TEST_TMP/probe.log"
start=$(date +%s)
set +e
TORAVEL_VIEWER_BASE="http://127.0.0.1:$HTTP_PORT" TORAVEL_CLIP_PROBE="https://x.com/someone/status/1790000000000000000" \
  TORAVEL_CLIP_PROBE_PLACE="x,abc,600,20,30;yt,1,2,3" timeout 60 "$exe" 2>"$log" >/dev/null
rc=$?
set -e
took=$(( $(date +%s) - start ))
cat "$log" | grep PROBE || true
fail() { echo "FAIL: $*" >&2; cat "$log" >&2; exit 1; }
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$took" -ge 5 ] || fail "ended after ${took}s, before the probe's waits"
grep -qx "PROBE YouTube: 窓なし" "$log" || fail "no missing-window line for YouTube"
line=$(grep "^PROBE Xの投稿: " "$log") || fail "no report line for the post window"
echo "$line" | grep -q "大きさ=600x860 " || fail "size: $line"
echo "$line" | grep -q " 中身=#x=1790000000000000000&app=1\$" || fail "fragment: $line"
pos=$(echo "$line" | sed -n 's/.*位置=(\([-0-9]*\),\([-0-9]*\)).*/\1 \2/p')
set -- $pos
# Beside main: left = max(100 + outer width - 600 - 48, 100), top = 50 + 96; the outer width is
# main's 1000 plus whatever frame the window manager adds.
[ "$2" -eq 146 ] || fail "top $2, want 146"
[ "$1" -ge 452 ] && [ "$1" -le 470 ] || fail "left $1, want 452 plus main's frame"
grep -qx "PROBE 置き直しました" "$log" || fail "no placement line"
# How far the viewer got within the probe's 4 s depends on the machine: shown, not checked.
grep -c '"path":"/viewer/' "$FIXTURE/requests.log" | sed 's/^/viewer requests: /' || true
echo "PASS: clip probe"
