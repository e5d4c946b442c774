#!/bin/sh
# Native unit tests and the Xvfb end-to-end tests, all registered with CTest.
set -eu
BUILD_DIR=${BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600
