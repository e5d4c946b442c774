#!/bin/sh
# Native unit tests and the Xvfb end-to-end tests, all registered with CTest.
# The Xvfb runs each start a display server and web processes: they run after the unit tests,
# half as many at once as there are cores, so a loaded runner does not starve their deadlines, but
# at least two: the longest, xvfb_kill (minutes, most of them spent waiting for its kills' moments
# and the restarts), starts first (its COST) and the others run one after another beside it.
set -eu
BUILD_DIR=${BUILD_DIR:-build}
cores=$(nproc)
xvfb_jobs=$((cores / 2))
[ "$xvfb_jobs" -ge 2 ] || xvfb_jobs=2
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$cores" --timeout 600 -LE xvfb || status=1
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$xvfb_jobs" --timeout 600 -L xvfb || status=1
exit $status
