#!/bin/sh
# Browser tests of the pages: both exports served on loopback, Debian's Chromium headless.
# The test files run side by side, as many at once as this machine gives us cores. Every file is
# its own process with its own static servers (ephemeral loopback ports), its own Chromium (a
# fresh profile), and, where it needs the data service, its own PostgreSQL cluster in a private
# temporary folder: files share nothing but the built exports, which they only read.
set -eu
cd "$(dirname "$0")/../.."
[ -f out/index.html ] && [ -f out-sf6/index.html ] || npm run -s build
jobs=$(nproc)
[ "$jobs" -ge 1 ] || jobs=1
# A test that waits on something that never comes fails after 15 minutes with its name, instead
# of holding the run until its outer limit.
node --test --test-concurrency="$jobs" --test-timeout=900000 tests/e2e/
