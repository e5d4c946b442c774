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
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORAVEL_SANITIZE=ON -DTORAVEL_FUZZ=ON -DTORAVEL_GUI=OFF -DTORAVEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$BUILD" --target recognition_tests scanner_capture_tests commands_tests shell_tests \
  fuzz_recognition_assets fuzz_recognition_frames fuzz_command_args -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$BUILD/tests/recognition/recognition_tests" --gtest_brief=1
"$BUILD/tests/scanner/scanner_capture_tests" --gtest_brief=1
"$BUILD/tests/commands/commands_tests" --gtest_brief=1
# The shell's App lives until the process ends on purpose (detached threads hold it), so the
# start-up tests would read as leaks; every other fault still stops the run.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$BUILD/tests/shell/shell_tests" --gtest_brief=1

corpus=$(mktemp -d)
trap '[ -n "${keep:-}" ] || rm -rf "$corpus"' EXIT
mkdir -p "$corpus/assets" "$corpus/frames" "$corpus/args"
cp assets/recognition/*.json "$corpus/assets/"
# A document followed by a NUL byte and more, which the strict reader refuses.
printf '{"version":1}\0x' >"$corpus/assets/nul-after-document"
# Frames of 1280 × 720 and 640 × 360 (sizes captured in part), flags for every comparison.
printf '\000\005\320\002\014\377\377\377\377\020\020\020\377' >"$corpus/frames/1280x720"
printf '\200\002\150\001\014\377\377\377\377\020\020\020\377\360\360\360\377' >"$corpus/frames/640x360"
printf '{"width":1e300,"n":-9223372036854775808,"u":18446744073709551615,"b":[0,255,256,-1],"t":"x"}' \
  >"$corpus/args/ranges.json"
# One fuzzer run: its last lines when it passes, more of its log (and the step fails) when it
# finds a fault. (A pipe into tail would hide the fuzzer's exit status: sh has no pipefail.)
fuzz() {
  name=$1
  runs=${FUZZ_RUNS:-$2}
  shift 2
  if "$BUILD/fuzz/$name" -runs="$runs" -rss_limit_mb=2048 -artifact_prefix="$corpus/" "$@" >"$corpus/$name.log" 2>&1; then
    tail -n 3 "$corpus/$name.log"
  else
    tail -n 60 "$corpus/$name.log"
    echo "$name found a fault; its input is kept in $corpus" >&2
    keep=1
    return 1
  fi
}
# Counts of about twenty seconds each on one idle core: a whole document per input for the
# loaders, a recognition pass over a frame per input for the frame readers.
fuzz fuzz_recognition_assets 400 -max_len=65536 "$corpus/assets"
fuzz fuzz_recognition_frames 80 -max_len=4096 "$corpus/frames"
fuzz fuzz_command_args 8000 -max_len=4096 "$corpus/args"
