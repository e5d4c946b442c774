#!/bin/sh
# The real pages in the real windows: with the one-app probe, each window reports its document;
# both must show their own build of the pages (title, the frame rendered) with the bridge present.
# Runs inside run-in-xvfb.sh with the toravel executable as $1.
set -u
EXE=$1
TORAVEL_ONEAPP_PROBE=1 timeout 60 "$EXE" >"$TORAVEL_TEST_TMP/pages.log" 2>&1
rc=$?
probe="$XDG_RUNTIME_DIR/toravel/toravel-oneapp-probe.txt"
[ -f "$probe" ] || probe=$(find "$TORAVEL_TEST_TMP" -name toravel-oneapp-probe.txt 2>/dev/null | head -n1)
if ! node "$(dirname "$0")/check-probe.mjs" "$rc" "$probe"; then
  cat "$TORAVEL_TEST_TMP/pages.log" >&2
  exit 1
fi
