#!/bin/sh
# An evening beside the game in minutes: the toravel program with the real page exports and its
# real scan loops, the pause between cycles compressed (TORAVEL_SCAN_PAUSE_MS), against our fake
# TEKKEN 8 window playing match after match of 100 cycles (10 on the versus screen, 70 with the
# round marks, 20 away from the game). Prints the program's resident memory, open descriptors and
# threads (and its WebKit processes' memory) after a warm-up and every 2,000 cycles; fails when
# memory ends more than 5 MB over the warm-up figure or descriptors or threads end above it.
# Each figure is the lowest of the looks taken over one whole match (100 cycles) from its mark:
# a single look lands anywhere in a match, while a frame is being read or between two frames, and
# the frame buffers and reader threads of that moment swing it by tens of megabytes and a thread
# or two. What a match leaves behind raises the lowest look too, so growth still shows.
# Usage (inside run-in-xvfb.sh):
#   soak.sh <toravel> <fake-game-window> <scan-frames> [cycles] [pause ms]
. "$(dirname "$0")/../../tests/xvfb/lib.sh"
. "$(dirname "$0")/../../tests/xvfb/game_window.sh"
FAKE=$2
FRAMES=$3
CYCLES=${4:-20000}
PAUSE=${5:-10}
WARM=1000
EVERY=2000
DIR="$TORAVEL_TEST_TMP/soak"
COUNT="$DIR/cycles.json"
mkdir -p "$DIR" "$APPDATA"
"$FRAMES" "$DIR" tekken8 >/dev/null || fail "could not make the frames"
cat >"$DIR/probe.js" <<'EOS'
(function () {
  if (window.top !== window || window.location.origin !== 'toravel://localhost') return;
  if (window.localStorage.getItem('soak.seeded')) return;
  var s = {};
  try { s = JSON.parse(window.localStorage.getItem('toravel.settings.v1')) || {}; } catch (e) { s = {}; }
  s.autoScan = true;
  s.lang = 'en';
  window.localStorage.setItem('toravel.settings.v1', JSON.stringify(s));
  window.localStorage.setItem('soak.seeded', '1');
})();
EOS

start_game "$DIR" "$FAKE" "$(printf 'TEKKEN\342\204\242 8')" 15
TORAVEL_PAGE_PROBE="$DIR/probe.js" TORAVEL_SCAN_PAUSE_MS=$PAUSE TORAVEL_SCAN_CYCLES_FILE="$COUNT" start_app
cycles() { sed -n 's/.*"tekken8":\([0-9]*\).*/\1/p' "$COUNT" 2>/dev/null || true; }
counting() { [ -n "$(cycles)" ]; }
wait_for 60 counting || fail "the scan loop never counted a cycle"

field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }
helpers_kib() {
  total=0
  for c in $(ps -o pid= --ppid "$1"); do
    total=$((total + $(field "$c" VmRSS || echo 0)))
    for g in $(ps -o pid= --ppid "$c"); do total=$((total + $(field "$g" VmRSS || echo 0))); done
  done
  echo "$total"
}
MATCH=100
look() {
  echo "$(field "$PID" VmRSS) $(fds "$PID") $(field "$PID" Threads) $(helpers_kib "$PID")" \
    "$(field "$PID" RssAnon) $(field "$PID" RssFile) $(field "$PID" RssShmem)"
}
# Resident memory splits into private memory (the heap among it), mapped files and shared memory
# (the pages' drawn surfaces); each is shown at its own lowest look.
lowest() {
  awk '{for (i = 1; i <= NF; i++) if (NR == 1 || $i < m[i]) m[i] = $i}
    END {for (i = 1; i <= 7; i++) printf "%s%s", m[i], (i < 7 ? " " : "\n")}'
}
# The lowest look of each figure over the match that starts at the mark $2 (shows frames meanwhile).
sample() {
  end=$(($2 + MATCH))
  : >"$DIR/looks"
  while :; do
    c=$(cycles); c=${c:-0}
    show_for "$c"
    look >>"$DIR/looks"
    [ "$c" -ge "$end" ] && break
    alive || fail "the program ended during the soak"
    sleep 0.1
  done
  set -- "$1" "$(($2 - WARM))" $(lowest <"$DIR/looks")
  printf '%-8s %6s cycles: rss %7s KiB  fds %4s  threads %3s  (WebKit processes %7s KiB; anon %s, file %s, shmem %s)\n' "$@"
}

frame=""
# The frame of the match's phase: 10 cycles of the versus screen, 70 with round marks, 20 away.
show_for() {
  m=$(($1 % MATCH))
  if [ $m -lt 10 ]; then want=vs; elif [ $m -lt 80 ]; then want=result; else want=away; fi
  if [ "$want" != "$frame" ]; then echo "show $DIR/$want.rgba" >&4; frame=$want; fi
}
next=$WARM
t0=$(date +%s)
while :; do
  alive || fail "the program ended during the soak"
  c=$(cycles)
  c=${c:-0}
  show_for "$c"
  if [ "$c" -ge "$next" ]; then
    line=$(sample "$([ "$next" -eq "$WARM" ] && echo warm-up || echo after)" "$next")
    echo "$line"
    [ "$next" -eq "$WARM" ] && first=$line
    last=$line
    [ $((next - WARM)) -ge "$CYCLES" ] && break
    next=$((next + EVERY))
  fi
  sleep 0.05
done
secs=$(( $(date +%s) - t0 ))
num() { echo "$1" | sed -n "s/.* $2 *\([0-9]*\).*/\1/p"; }
drss=$(( $(num "$last" rss) - $(num "$first" rss) ))
dfds=$(( $(num "$last" fds) - $(num "$first" fds) ))
dthr=$(( $(num "$last" threads) - $(num "$first" threads) ))
echo "soak: $CYCLES scan cycles in ${secs} s (pause ${PAUSE} ms), memory ${drss} KiB, descriptors ${dfds}, threads ${dthr} against the warm-up"
[ "$drss" -le 5120 ] && [ "$dfds" -le 0 ] && [ "$dthr" -le 0 ] || fail "something grows"
quit_game
pass "soak: memory, descriptors and threads bounded"
