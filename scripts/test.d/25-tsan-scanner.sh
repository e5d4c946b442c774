#!/bin/sh
# The scan threads, name-read jobs and manual scans together, and the partial-capture scan loops
# (capture buffers kept between cycles, per-thread reader buffers), under ThreadSanitizer (clang, a
# separate small build: GCC's target_clones resolvers would run before the TSan runtime is up).
set -eu
cd "$(dirname "$0")/../.."
TSAN_DIR=${TSAN_SCANNER_DIR:-build-tsan-scanner}
CC=clang CXX=clang++ cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORAVEL_TSAN=ON \
  -DTORAVEL_GUI=OFF -DTORAVEL_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$TSAN_DIR" --target scanner_tsan_tests scanner_capture_tests playtime_tests -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$TSAN_DIR/tests/scanner/scanner_tsan_tests" --gtest_brief=1
"$TSAN_DIR/tests/scanner/scanner_capture_tests" --gtest_brief=1
"$TSAN_DIR/tests/playtime/playtime_tests" --gtest_brief=1
