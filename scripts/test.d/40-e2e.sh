#!/bin/sh
# Browser tests of the pages: both exports served on loopback, Debian's Chromium headless.
set -eu
cd "$(dirname "$0")/../.."
[ -f out/index.html ] && [ -f out-sf6/index.html ] || npm run -s build
node --test --test-concurrency=1 tests/e2e/
