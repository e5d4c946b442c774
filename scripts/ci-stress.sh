#!/bin/sh
# A load check for people, not a step of .ci/run: builds a clean clone of this checkout's HEAD
# once, then runs the test steps of .ci/run pinned to two cores while stress-ng keeps the same
# cores busy, the way a small shared CI runner would. Every test must pass here too.
#   scripts/ci-stress.sh
#   CI_STRESS_CORES=2,3 CI_STRESS_WORKERS=2 CI_STRESS_LOAD=50 scripts/ci-stress.sh
# The clone (in a temporary folder) is removed when everything passed, kept when something failed.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
CORES=${CI_STRESS_CORES:-0,1}
WORKERS=${CI_STRESS_WORKERS:-2}
LOAD=${CI_STRESS_LOAD:-50}

if ! command -v stress-ng >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng
fi

clone=$(mktemp -d "${TMPDIR:-/tmp}/toravel-ci-stress-XXXXXX")
load=""
finish() {
  [ -z "$load" ] || kill "$load" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 130' INT TERM
git clone -q "$src" "$clone/src"
cd "$clone/src"
echo "ci-stress: $(git log -1 --format='%h %s') in $clone/src"

# Set-up and build at the machine's own pace, once.
start=$(date +%s)
scripts/setup.sh
scripts/build.sh
echo "ci-stress: set-up and build took $(($(date +%s) - start)) s"

# The test steps on two cores, with the load on the same two.
stress-ng --cpu "$WORKERS" --cpu-load "$LOAD" --taskset "$CORES" --quiet &
load=$!
echo "ci-stress: test steps on cores $CORES with $WORKERS stress-ng workers at $LOAD %"
if taskset -c "$CORES" sh scripts/test.sh --steps-only; then
  cd /
  rm -rf "$clone"
  echo "ci-stress: passed"
else
  echo "ci-stress: FAILED; the clone is kept in $clone/src" >&2
  exit 1
fi
