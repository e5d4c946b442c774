#!/bin/sh
# Fresh machine to every test: install, build, then each step of scripts/test.d in order
# (native unit tests, Xvfb runs, sanitizer and fuzz runs, page and browser tests). Ends with the
# time every step took, so a slow step shows at once.
#   scripts/test.sh               everything
#   scripts/test.sh --steps-only  the test steps alone, on a checkout already set up and built
set -eu
cd "$(dirname "$0")/.."
times=$(mktemp)
trap 'rm -f "$times"' EXIT
status=0

# Runs one step, notes its time and outcome; a failed step does not stop the steps after it.
step() {
  name=$1
  shift
  start=$(date +%s)
  if "$@"; then outcome=ok; else outcome=FAILED; status=1; fi
  printf '%s %s %s\n' "$(($(date +%s) - start))" "$outcome" "$name" >>"$times"
  [ "$outcome" = ok ]
}

summary() {
  echo "== step times (seconds)"
  total=0
  while read -r secs outcome name; do
    printf '%6d  %-6s  %s\n' "$secs" "$outcome" "$name"
    total=$((total + secs))
  done <"$times"
  printf '%6d  total\n' "$total"
}

# Without the packages and the build, no test step can run.
if [ "${1:-}" = --steps-only ] || { step setup scripts/setup.sh && step build scripts/build.sh; }; then
  for s in scripts/test.d/*.sh; do
    [ -f "$s" ] || continue
    echo "== $s"
    step "$s" sh "$s" || echo "FAILED: $s"
  done
fi
summary
exit $status
