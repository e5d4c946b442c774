# The game windows' web-view rules with real windows against a loopback outside site.
# Runs inside run-in-xvfb.sh. Usage: webview_rules_test.sh <webview-rules-xvfb>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
SITE="$TORAVEL_TEST_TMP/site"
mkdir -p "$SITE" "$TORAVEL_TEST_TMP/bin"
# The browser: a stand-in that records the address it is given.
cat >"$TORAVEL_TEST_TMP/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$SITE/launched.log"
EOS
chmod +x "$TORAVEL_TEST_TMP/bin/xdg-open"
: >"$SITE/launched.log"
node "$here/server.mjs" "$SITE" >"$SITE/server.log" 2>&1 &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
i=0
while [ ! -s "$SITE/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$SITE/port" ] || { echo "site did not start" >&2; cat "$SITE/server.log" >&2; exit 1; }
export PATH="$TORAVEL_TEST_TMP/bin:$PATH" WEBVIEW_SITE_DIR="$SITE" WEBVIEW_PAGES_DIR="$here/pages"
"$@"
