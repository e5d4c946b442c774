#!/bin/sh
# Screen recognition under AddressSanitizer and UndefinedBehaviorSanitizer (clang, a separate
# small build), then a short libFuzzer run of each fuzzer over the loaders and frame readers.
set -eu
cd "$(dirname "$0")/../.."
BUILD=${SANITIZE_BUILD_DIR:-build-sanitize-recognition}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORAVEL_SANITIZE=ON -DTORAVEL_FUZZ=ON -DTORAVEL_GUI=OFF -DTORAVEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$BUILD" --target recognition_tests fuzz_recognition_assets fuzz_recognition_frames \
  -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$BUILD/tests/recognition/recognition_tests" --gtest_brief=1

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/assets" "$corpus/frames"
cp assets/recognition/*.json "$corpus/assets/"
"$BUILD/fuzz/fuzz_recognition_assets" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
  -max_len=65536 "$corpus/assets" 2>&1 | tail -n 3
"$BUILD/fuzz/fuzz_recognition_frames" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
  -max_len=4096 "$corpus/frames" 2>&1 | tail -n 3
