#!/bin/sh
# Screen recognition, the partial-capture scan loops and the command argument readers under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang, a separate small build), then a short
# libFuzzer run of each fuzzer over the loaders, the frame readers and the argument readers.
# Each fuzzer runs a fixed number of inputs, not a number of seconds: on a busy runner a time
# limit would let it try only a handful and still pass, and on an idle one it would spend more
# than it needs. FUZZ_RUNS sets one count for all three (a longer run by hand).
set -eu
cd "$(dirname "$0")/../.."
BUILD=${SANITIZE_BUILD_DIR:-build-sanitize-recognition}
FUZZ_RUNS=${FUZZ_RUNS:-}
# scripts/test.sh builds this tree in the background (at the lowest priority) while the earlier
# steps run, holding $BUILD/.prebuild until it is done: wait for it, then the build below has
# nothing left to do. --build-only stops after the build.
if [ -z "${TORAVEL_PREBUILDING:-}" ] && [ -e "$BUILD/.prebuild" ]; then flock "$BUILD/.prebuild" true; fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORAVEL_SANITIZE=ON -DTORAVEL_FUZZ=ON -DTORAVEL_GUI=OFF -DTORAVEL_BENCH=OFF -DTORAVEL_DEBUG_LINES=ON -DTORAVEL_UNITY=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$BUILD" --target recognition_tests scanner_capture_tests commands_tests shell_tests \
  fuzz_recognition_assets fuzz_recognition_frames fuzz_command_args -j"$(nproc)"
[ "${1:-}" != --build-only ] || exit 0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

corpus=$(mktemp -d)
trap '[ -e "$corpus/keep" ] || rm -rf "$corpus"' EXIT
mkdir -p "$corpus/assets" "$corpus/frames" "$corpus/args"
cp assets/recognition/*.json "$corpus/assets/"
# A document followed by a NUL byte and more, which the strict reader refuses.
printf '{"version":1}\0x' >"$corpus/assets/nul-after-document"
# Frames of 1280 × 720 and 640 × 360 (sizes captured in part), flags for every comparison.
printf '\000\005\320\002\014\377\377\377\377\020\020\020\377' >"$corpus/frames/1280x720"
printf '\200\002\150\001\014\377\377\377\377\020\020\020\377\360\360\360\377' >"$corpus/frames/640x360"
printf '{"width":1e300,"n":-9223372036854775808,"u":18446744073709551615,"b":[0,255,256,-1],"t":"x"}' \
  >"$corpus/args/ranges.json"
# One fuzzer run: its last lines when it passes, more of its log (and a failure) when it finds a
# fault. (A pipe into tail would hide the fuzzer's exit status: sh has no pipefail.)
fuzz() {
  name=$1
  runs=${FUZZ_RUNS:-$2}
  shift 2
  if "$BUILD/fuzz/$name" -runs="$runs" -rss_limit_mb=2048 -artifact_prefix="$corpus/" "$@" >"$corpus/$name.log" 2>&1; then
    tail -n 3 "$corpus/$name.log"
  else
    tail -n 60 "$corpus/$name.log"
    echo "$name found a fault; its input is kept in $corpus" >&2
    : >"$corpus/keep"
    return 1
  fi
}

# The test programs and the fuzzers are single-threaded for the most part: they run as many at
# once as there are cores, each into its own log, printed whole in the order they were started.
jobs=$(nproc)
[ "$jobs" -ge 1 ] || jobs=1
queue=""
status=0
# Waits for the oldest run still going, prints its log and notes whether it failed.
collect() {
  set -- $queue
  tag=$1
  shift
  queue="$*"
  if ! wait "$(cat "$corpus/$tag.pid")"; then status=1; echo "FAILED: $tag" >>"$corpus/$tag.out"; fi
  cat "$corpus/$tag.out"
}
# Starts one run (a tag, then its command) once fewer than $jobs are going.
run() {
  tag=$1
  shift
  [ "$(echo $queue | wc -w)" -lt "$jobs" ] || collect
  "$@" >"$corpus/$tag.out" 2>&1 &
  echo $! >"$corpus/$tag.pid"
  queue="$queue $tag"
}
run recognition_tests "$BUILD/tests/recognition/recognition_tests" --gtest_brief=1
run scanner_capture_tests "$BUILD/tests/scanner/scanner_capture_tests" --gtest_brief=1
run commands_tests "$BUILD/tests/commands/commands_tests" --gtest_brief=1
# The shell's App lives until the process ends on purpose (detached threads hold it), so the
# start-up tests would read as leaks; every other fault still stops the run.
run shell_tests env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$BUILD/tests/shell/shell_tests" --gtest_brief=1
# Counts of about twenty seconds each on one idle core: a whole document per input for the
# loaders, a recognition pass over a frame per input for the frame readers.
run fuzz_recognition_assets fuzz fuzz_recognition_assets 400 -max_len=65536 "$corpus/assets"
run fuzz_recognition_frames fuzz fuzz_recognition_frames 80 -max_len=4096 "$corpus/frames"
run fuzz_command_args fuzz fuzz_command_args 8000 -max_len=4096 "$corpus/args"
while [ -n "$(echo $queue)" ]; do collect; done
exit $status
