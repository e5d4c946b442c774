#!/bin/sh
# Fresh machine to every test: install, build, then each step of scripts/test.d in order
# (native unit tests, Xvfb runs, sanitizer and fuzz runs, page and browser tests). Ends with the
# time every step took, so a slow step shows at once.
#   scripts/test.sh               everything
#   scripts/test.sh --steps-only  the test steps alone, on a checkout already set up and built
set -eu
cd "$(dirname "$0")/.."
times=$(mktemp)
prebuild_log=""
trap 'rm -f "$times" ${prebuild_log:+"$prebuild_log" "$prebuild_log.secs"}' EXIT
status=0

# Runs one step, notes its time and outcome; a failed step does not stop the steps after it.
step() {
  name=$1
  shift
  start=$(date +%s)
  if "$@"; then outcome=ok; else outcome=FAILED; status=1; fi
  printf '%s %s %s\n' "$(($(date +%s) - start))" "$outcome" "$name" >>"$times"
  [ "$outcome" = ok ]
}

summary() {
  echo "== step times (seconds)"
  total=0
  while read -r secs outcome name; do
    printf '%6d  %-6s  %s\n' "$secs" "$outcome" "$name"
    total=$((total + secs))
  done <"$times"
  printf '%6d  total\n' "$total"
  if [ -n "$prebuild_log" ] && [ -f "$prebuild_log.secs" ]; then
    printf '%6d  (the sanitizer trees built in the background, beside the steps above)\n' "$(cat "$prebuild_log.secs")"
  fi
}

# Runs a command at the lowest priority against every other process of the machine. The kernel
# shares the cores between sessions (autogroups) before it looks at nice values, and Playwright
# starts every Chromium in a session of its own: a compiler at nice 19 in the run's session got a
# whole session's share beside each browser. In a session of its own whose group is at nice 19, it
# only takes what the rest leaves idle.
background() {
  setsid -w sh -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 "$@"' background "$@"
}

# The two sanitizer trees (55-sanitize-recognition.sh, 56-tsan-scanner.sh) are built in the
# background at the lowest priority from the end of the build on, so their compiling fills the
# time the test steps before them leave the cores idle (waits on pages, displays, databases); each
# holds its tree's .prebuild lock until built, and the step waits for it, then runs its tests.
prebuild() {
  for s in scripts/test.d/*-sanitize-recognition.sh scripts/test.d/*-tsan-scanner.sh; do
    [ -f "$s" ] || return 0
  done
  asan=${SANITIZE_BUILD_DIR:-build-sanitize-recognition}
  tsan=${TSAN_SCANNER_DIR:-build-tsan-scanner}
  mkdir -p "$asan" "$tsan"
  : >"$asan/.prebuild"
  : >"$tsan/.prebuild"
  prebuild_log=$(mktemp)
  (
    exec 8>"$asan/.prebuild" 9>"$tsan/.prebuild"
    flock 8
    flock 9
    start=$(date +%s)
    export TORAVEL_PREBUILDING=1
    background sh scripts/test.d/*-sanitize-recognition.sh --build-only || true
    flock -u 8
    background sh scripts/test.d/*-tsan-scanner.sh --build-only || true
    echo "$(($(date +%s) - start))" >"$prebuild_log.secs"
  ) >"$prebuild_log" 2>&1 &
}

# Without the packages and the build, no test step can run. The build for the tests leaves out
# the benchmarks (bench/), which no step runs, keeps line tables alone as debug information, and
# compiles in unity batches (TORAVEL_UNITY: about half the compile work).
if [ "${1:-}" = --steps-only ] ||
  { step setup scripts/setup.sh &&
    step build env CMAKE_ARGS="-DTORAVEL_BENCH=OFF -DTORAVEL_DEBUG_LINES=ON -DTORAVEL_UNITY=ON ${CMAKE_ARGS:-}" scripts/build.sh && prebuild; }; then
  for s in scripts/test.d/*.sh; do
    [ -f "$s" ] || continue
    echo "== $s"
    step "$s" sh "$s" || echo "FAILED: $s"
  done
fi
summary
exit $status
