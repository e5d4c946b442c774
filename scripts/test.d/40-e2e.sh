#!/bin/sh
# Browser tests of the pages: both exports served on loopback, Debian's Chromium headless.
set -eu
cd "$(dirname "$0")/../.."
[ -f out/index.html ] && [ -f out-sf6/index.html ] || npm run -s build
# A test that waits on something that never comes fails after 15 minutes with its name, instead
# of holding the run until its outer limit.
node --test --test-concurrency=1 --test-timeout=900000 tests/e2e/
