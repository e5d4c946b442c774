#!/bin/sh
# Browser tests of the pages: both exports served on loopback, Debian's Chromium headless shell.
# The test files run side by side, one more at once than this machine gives us cores. Every file is
# its own process with its own static servers (ephemeral loopback ports), its own Chromium (a
# fresh profile), and, where it needs the data service, its own PostgreSQL cluster in a private
# temporary folder: files share nothing but what they only read (the built exports and kits, the
# database templates).
set -eu
cd "$(dirname "$0")/../.."
[ -f out/index.html ] && [ -f out-sf6/index.html ] || npm run -s build
# The development export the curation pages are tested in: seconds to build, where the development
# page server took minutes compiling them module by module on busy cores. Made fresh every run.
node scripts/build-dev-pages.mjs
# Every file's clusters are copies of data folders made here (initdb and the migrations once, not
# once a file).
TORAVEL_PG_TEMPLATE=$(node tests/service/pg-template.mjs)
export TORAVEL_PG_TEMPLATE
trap 'rm -rf "$TORAVEL_PG_TEMPLATE"' EXIT
# One file more than there are cores: a file's waits on its page (a font piece, a poll, a server)
# leave a core idle that the extra file takes; two files on two cores kept them 95 % busy, three 98 %,
# and eight mid-length files took 188 s instead of 217.
jobs=$(($(nproc) + 1))
# Every wait in the files has its own limit (two minutes, tests/e2e/harness.mjs). The test limit
# also bounds each whole file, which side by side on two busy cores can take well over 15 minutes
# (frame.test.mjs did): an hour, so only a file that hangs past every wait meets it. The longest
# files start first (tests/e2e/run.mjs), so the last ones to finish are short.
node --test-timeout=3600000 tests/e2e/run.mjs "$jobs" 3600000
