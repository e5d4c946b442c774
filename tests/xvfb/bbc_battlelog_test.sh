#!/bin/sh
# A Street Fighter 6 battle log of over a megabyte through the real link: the toravel program in
# the SF6 mode, with the link on and a sid in its settings, fetches the battle-log page in its
# hidden window from our loopback stand-in of the service (bbc-battlelog-server.mjs, HTTPS with a
# throw-away certificate, reached through the TORAVEL_BBC_ORIGIN and TORAVEL_TEST_CERTIFICATE test
# hooks); the watch script hands the page's document to the sf6 window, whose pages import it. The
# page probe (bbc-battlelog-probe.js) presses the settings page's fetch button three times: the
# document, the same document again, and another profile's page whose document is refused.
# check-bbc-battlelog.mjs checks the records, the status lines and that nothing was added twice or
# changed by the refused page.
# Runs inside run-in-xvfb.sh.
# Usage: bbc_battlelog_test.sh <toravel>
. "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$TORAVEL_TEST_TMP/bbc-battlelog"
RECORD="$APPDATA/preRestoreStash.json"
SID=1234567890
REFUSED_SID=2222
LANG_=en
mkdir -p "$DIR" "$APPDATA"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$DIR/key.pem" -out "$DIR/cert.pem" -days 1 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" >"$DIR/openssl.log" 2>&1 ||
  { cat "$DIR/openssl.log" >&2; fail "no certificate"; }
node "$HERE/bbc-battlelog-server.mjs" "$DIR/cert.pem" "$DIR/key.pem" "$DIR" "$SID" >"$DIR/server.log" 2>&1 &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
has_port() { [ -s "$DIR/port" ]; }
wait_for 10 has_port || { cat "$DIR/server.log" >&2; fail "the stand-in server did not start"; }
PORT=$(cat "$DIR/port")

texts=$(node --input-type=module - "$HERE/../.." "$LANG_" <<'JS'
const { execFileSync } = await import("node:child_process");
const { join } = await import("node:path");
const [repo, lang] = process.argv.slice(2);
const table = JSON.parse(execFileSync(process.execPath, [join(repo, "scripts", "print-texts.mjs")], { encoding: "utf8" }));
const text = (key) => table.sf6?.[key]?.[lang] ?? table[key][lang];
process.stdout.write(JSON.stringify({ ok: text("bbc.statusOk"), error: text("bbc.statusError") }));
JS
) || fail "no text table"
printf '%s\n' "$texts" >"$DIR/texts.json"
printf ' sf6\n' >"$APPDATA/game-mode.txt"
{
  printf 'window.__TORAVEL_BBC__ = {"origin":"sf6://localhost","refusedSid":"%s","texts":%s,' "$REFUSED_SID" "$texts"
  printf '"settings":{"lang":"%s","guideSeen":true,"residencyIntroSeenV1":true,"sf6BbcEnabled":true,"sf6BbcSid":"%s"}};\n' "$LANG_" "$SID"
  cat "$HERE/bbc-battlelog-probe.js"
} >"$DIR/probe.js"

TORAVEL_PAGE_PROBE="$DIR/probe.js" TORAVEL_BBC_ORIGIN="https://127.0.0.1:$PORT" \
  TORAVEL_TEST_CERTIFICATE="$DIR/cert.pem" start_app
done_() { grep -q '"done":true' "$RECORD" 2>/dev/null; }
# Three fetches, each up to the link's 30 s watchdog, and an import of some 1,500 battles.
wait_for 120 done_ || { cat "$RECORD" >&2 2>/dev/null; echo >&2; cat "$DIR/requests.log" >&2; fail "the three fetches did not finish"; }
cp "$RECORD" "$DIR/record.json"
# What the page kept and what the stand-in was asked stay in the test output for a person to read.
if [ -n "${TORAVEL_TEST_OUTPUT:-}" ] && mkdir -p "$TORAVEL_TEST_OUTPUT/bbc-battlelog"; then
  cp "$DIR/record.json" "$DIR/requests.log" "$TORAVEL_TEST_OUTPUT/bbc-battlelog/"
fi
node "$HERE/check-bbc-battlelog.mjs" "$DIR/record.json" "$DIR/expected.json" "$DIR/requests.log" "$DIR/texts.json" \
  "$SID" "$REFUSED_SID" || fail "wrong end state"
pass "a $(node -e 'console.log(require(process.argv[1]).length)' "$DIR/expected.json")-character battle log through the link, imported once; the refused page changed nothing"
