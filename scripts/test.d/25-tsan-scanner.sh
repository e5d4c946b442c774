#!/bin/sh
# The scan threads, name-read jobs and manual scans together under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/../.."
TSAN_DIR=${TSAN_SCANNER_DIR:-build-tsan-scanner}
cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORAVEL_TSAN=ON -DTORAVEL_BENCH=OFF >/dev/null
cmake --build "$TSAN_DIR" --target scanner_tsan_tests playtime_tests -j"$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$TSAN_DIR/tests/scanner/scanner_tsan_tests"
TSAN_OPTIONS="halt_on_error=1" "$TSAN_DIR/tests/playtime/playtime_tests"
