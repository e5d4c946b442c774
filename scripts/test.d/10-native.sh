#!/bin/sh
# Native unit tests and the Xvfb end-to-end tests, all registered with CTest.
# The Xvfb runs each start a display server and web processes: they run after the unit tests,
# half as many at once as there are cores, so a loaded runner does not starve their deadlines.
set -eu
BUILD_DIR=${BUILD_DIR:-build}
cores=$(nproc)
xvfb_jobs=$((cores / 2))
[ "$xvfb_jobs" -ge 1 ] || xvfb_jobs=1
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$cores" --timeout 600 -LE xvfb || status=1
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$xvfb_jobs" --timeout 600 -L xvfb || status=1
exit $status
