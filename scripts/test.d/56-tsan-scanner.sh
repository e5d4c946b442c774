#!/bin/sh
# The scan threads, name-read jobs and manual scans together, and the partial-capture scan loops
# (capture buffers kept between cycles, per-thread reader buffers), under ThreadSanitizer (clang, a
# separate small build: GCC's target_clones resolvers would run before the TSan runtime is up).
set -eu
cd "$(dirname "$0")/../.."
TSAN_DIR=${TSAN_SCANNER_DIR:-build-tsan-scanner}
# scripts/test.sh builds this tree in the background while the earlier steps run, holding
# $TSAN_DIR/.prebuild until it is done (as for 55-sanitize-recognition.sh). --build-only stops
# after the build.
if [ -z "${TORAVEL_PREBUILDING:-}" ] && [ -e "$TSAN_DIR/.prebuild" ]; then flock "$TSAN_DIR/.prebuild" true; fi
CC=clang CXX=clang++ cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORAVEL_TSAN=ON \
  -DTORAVEL_GUI=OFF -DTORAVEL_BENCH=OFF -DTORAVEL_DEBUG_LINES=ON -DTORAVEL_UNITY=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$TSAN_DIR" --target scanner_tsan_tests scanner_capture_tests playtime_tests -j"$(nproc)"
[ "${1:-}" != --build-only ] || exit 0
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# The three programs run at once, each into its own log, printed whole in this order.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for t in scanner/scanner_tsan_tests scanner/scanner_capture_tests playtime/playtime_tests; do
  name=$(basename "$t")
  "$TSAN_DIR/tests/$t" --gtest_brief=1 >"$logs/$name" 2>&1 &
  echo $! >"$logs/$name.pid"
done
status=0
for name in scanner_tsan_tests scanner_capture_tests playtime_tests; do
  if ! wait "$(cat "$logs/$name.pid")"; then status=1; echo "FAILED: $name" >>"$logs/$name"; fi
  cat "$logs/$name"
done
exit $status
