#!/bin/sh
# Runs one command inside its own Xvfb display with openbox as window manager and a
# temporary HOME/XDG tree, so desktop tests never touch the real session or each other.
# Usage: run-in-xvfb.sh <command> [args...]
set -eu
tmp=$(mktemp -d /tmp/toravel-xvfb.XXXXXX)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/Downloads"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DOWNLOAD_DIR="$tmp/Downloads"
export TORAVEL_TEST_TMP="$tmp"
# -displayfd picks a free display number and tells us which.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
# A private session bus keeps GTK, the tray and WebKit off the machine's bus.
if command -v dbus-launch >/dev/null 2>&1; then
  eval "$(dbus-launch --sh-syntax)"
fi
# The tests activate, raise and close windows through the window manager: wait until it has
# announced what it supports (a loaded runner can take seconds to start it). An openbox that could
# not open the display yet ends at once; it is started again.
# A look that gets no answer (a display still being set up on a busy machine) is given up after 2 s.
wm_ready() { timeout 2 xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
wm_start=$(date +%s)
wm_pid=""
until wm_ready; do
  if [ -z "$wm_pid" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    openbox --sm-disable >>"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
  fi
  if [ "$(($(date +%s) - wm_start))" -ge 30 ]; then
    echo "run-in-xvfb: openbox did not announce itself in 30 s; going on without a window manager" >&2
    cat "$tmp/openbox.log" >&2
    break
  fi
  sleep 0.1
done
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
set +e
"$@"
rc=$?
[ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
exit $rc
