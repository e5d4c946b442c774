#!/bin/sh
# An evening beside the game in minutes: the toravel program with the real page exports and its
# real scan loops, the pause between cycles compressed (TORAVEL_SCAN_PAUSE_MS), against our fake
# TEKKEN 8 window playing match after match of 100 cycles (10 on the versus screen, 70 with the
# round marks, 20 away from the game). Prints the program's resident memory, open descriptors and
# threads (and its WebKit processes' memory) after a warm-up and every 2,000 cycles; fails when
# memory ends more than 5 MB over the warm-up figure or descriptors or threads end above it.
# Each figure is the lowest of the looks taken over one whole match (100 cycles) from its mark
# and then with the game away until 20 looks while no player-name read runs: a single look lands
# anywhere in a match, while a frame is being read or between two frames, and the frame buffers
# and threads of that moment swing it by tens of megabytes and several threads. At the compressed
# pace a read lasts longer than a match, so one nearly always runs, with its threads: the thread
# count is the lowest of the looks the cycles file says no read ran at (the game away, no
# versus screen starts a new one, and the running read ends). What the matches leave behind
# raises the lowest look too, threads that stay after a read included, so growth still shows.
# The threads named "name-read" (a read's own thread and the ones started from it, which take
# its name) are shown too: between reads only the ones that stay.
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
# The program's threads by name ("3 x ReceiveQueue, 1 x gmain, ...").
census() { cat /proc/"$1"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{c = $1; $1 = ""; printf "%s%s x%s", (NR > 1 ? ", " : ""), c, $0}'; }
# Threads named after the name reader's thread.
name_reads() { cat /proc/"$1"/task/*/comm 2>/dev/null | grep -cx 'name-read' || true; }
look() {
  echo "$(field "$PID" VmRSS) $(fds "$PID") $(field "$PID" Threads) $(helpers_kib "$PID")" \
    "$(field "$PID" RssAnon) $(field "$PID" RssFile) $(field "$PID" RssShmem) $(name_reads "$PID")"
}
# Resident memory splits into private memory (the heap among it), mapped files and shared memory
# (the pages' drawn surfaces); each is shown at its own lowest look.
# Fields 1-8 as look prints them, 9 = 1 for a look while a name read ran. The thread count (3)
# and the name-read threads (8) are the lowest of the looks with no read running.
lowest() {
  awk '{for (i = 1; i <= 8; i++) {
          if (i == 3 || i == 8) { if ($9 == 0 && (!(i in m) || $i < m[i])) m[i] = $i; continue }
          if (NR == 1 || $i < m[i]) m[i] = $i } }
    END {for (i = 1; i <= 8; i++) printf "%s%s", m[i], (i < 8 ? " " : "\n")}'
}
reading() { grep -q '"nameRead":true' "$COUNT" 2>/dev/null; }
idle_looks() { awk '$9 == 0' "$DIR/looks" | wc -l; }
LOOKS=20
# The figures at the mark $2. The cycles file is rewritten every tenth cycle: a look counts as one
# with no read running when the file says so before and after it, and once the game is away only
# what it says 20 cycles later counts.
sample() {
  end=$(($2 + MATCH))
  : >"$DIR/looks"
  while :; do
    c=$(cycles); c=${c:-0}
    show_for "$c"
    r=1; reading || r=0
    l=$(look)
    reading && r=1
    echo "$l $r" >>"$DIR/looks"
    [ "$c" -ge "$end" ] && break
    alive || fail "the program ended during the soak"
    sleep 0.1
  done
  echo "show $DIR/away.rgba" >&4
  from=$c
  idle=0
  quiet=0
  # JavaScriptCore's collector threads in this process (7 "HeapHelper" and a "Collector Thread")
  # come for a collection and go a few seconds after it: the looks go on, up to 300, until one
  # without them, so a mark does not read that pool as growth. Threads that stay still show.
  while [ "$idle" -lt $LOOKS ] || { [ "$quiet" -eq 0 ] && [ "$idle" -lt 300 ]; }; do
    c=$(cycles); c=${c:-0}
    if [ "$c" -ge $((from + 20)) ] && ! reading; then
      l=$(look)
      if reading; then idle=0; else
        echo "$l 0" >>"$DIR/looks"
        idle=$((idle + 1))
        census "$PID" >"$DIR/census"
        grep -q HeapHelper "$DIR/census" || quiet=1
      fi
    fi
    # Twenty matches' worth of cycles away from the game and still reading: reads no longer end.
    [ "$c" -ge $((from + 20 * MATCH)) ] && fail "a name read still running $((c - from)) cycles after the game went away"
    alive || fail "the program ended during the soak"
    sleep 0.1
  done
  set -- "$1" "$(($2 - WARM))" $(lowest <"$DIR/looks") "$(idle_looks)" "$(wc -l <"$DIR/looks")" "$((c - from))"
  printf '%-8s %6s cycles: rss %7s KiB  fds %4s  threads %3s  (WebKit processes %7s KiB; anon %s, file %s, shmem %s; named name-read %s; %s of %s looks with no read running, the last %s cycles after the game went away)\n' "$@"
  echo "         the last look's threads by name: $(cat "$DIR/census")"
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
    frame=""  # the look showed the away frame: the match's own frame again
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
