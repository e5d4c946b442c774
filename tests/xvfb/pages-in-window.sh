#!/bin/sh
# The real pages in the real windows: starts the application under Xvfb with the developer
# one-app probe, which reports from both windows and then answers a ping and a broadcast.
# Checks that both builds rendered, each in its own origin, with the bridge and the one-app flag.
# Exits 77 (skipped) when the application has not been built.
set -eu
cd "$(dirname "$0")/../.."
exe=${TORAVEL_EXE:-$(find build -maxdepth 4 -type f -name toravel -perm -u+x 2>/dev/null | head -n1)}
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "skipped: the toravel executable is not built (set TORAVEL_EXE)"
  exit 77
fi
exe=$(realpath "$exe")
exec tests/xvfb/run-in-xvfb.sh sh -c '
  set +e
  TORAVEL_ONEAPP_PROBE=1 timeout 90 "$1" >"$TORAVEL_TEST_TMP/app.log" 2>&1
  rc=$?
  probe=$(find "$TORAVEL_TEST_TMP" /tmp -maxdepth 4 -name toravel-oneapp-probe.txt -newer "$TORAVEL_TEST_TMP/display" 2>/dev/null | head -n1)
  node tests/xvfb/check-probe.mjs "$rc" "$probe" || { cat "$TORAVEL_TEST_TMP/app.log" >&2; exit 1; }
' sh "$exe"
