#!/bin/sh
# Fresh machine to every test: install, build, then each step of scripts/test.d in order
# (native unit tests, Xvfb runs, sanitizer and fuzz runs, page and browser tests).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
status=0
for step in scripts/test.d/*.sh; do
  [ -f "$step" ] || continue
  echo "== $step"
  if ! sh "$step"; then
    echo "FAILED: $step"
    status=1
  fi
done
exit $status
