#!/bin/sh
# Start-up figures of the real backend under Xvfb: time from process start to the first shown
# game window (the test page reports ready at once, so this is the notify_ui_ready path), and
# the resident memory with both windows loaded (toravel alone, and with its web processes).
# Usage (inside run-in-xvfb.sh): startup.sh <toravel executable> [runs]
set -u
EXE=$1
RUNS=${2:-3}
ms() { date +%s%3N; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
tree_rss_kb() {
  total=$(rss_kb "$1")
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    total=$((total + $(tree_rss_kb "$c")))
  done
  echo "$total"
}
i=0
results=""
while [ $i -lt "$RUNS" ]; do
  rm -rf "$XDG_CONFIG_HOME/com.toravel.app" "$XDG_DATA_HOME/com.toravel.app" "$XDG_RUNTIME_DIR/toravel"
  t0=$(ms)
  "$EXE" >/dev/null 2>&1 &
  pid=$!
  shown=""
  while [ $(( $(ms) - t0 )) -lt 15000 ]; do
    if xdotool search --onlyvisible --classname '^toravel-main$' >/dev/null 2>&1; then shown=$(ms); break; fi
    sleep 0.01
  done
  [ -n "$shown" ] || { echo "window never shown" >&2; kill $pid; exit 1; }
  sleep 3  # both pages finish loading
  own=$(rss_kb $pid)
  all=$(tree_rss_kb $pid)
  kill $pid; wait $pid 2>/dev/null
  echo "run $((i + 1)): first window after $((shown - t0)) ms; RSS toravel $((own / 1024)) MiB, with web processes $((all / 1024)) MiB"
  results="$results $((shown - t0))"
  i=$((i + 1))
done
median=$(echo $results | tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median time to first window: $median ms over $RUNS runs"
