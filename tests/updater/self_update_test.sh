#!/bin/sh
# Self-update end to end with the real bridge, libcurl and the rename swap: version A (this build,
# installed in a folder of its own) finds version B on a loopback HTTPS server with a throw-away
# certificate, downloads it, verifies the minisign signature made with a key pair generated here,
# swaps it in and restarts into B. Then a bad signature, a truncated download, a manifest for an
# older version and a manifest that passes an older signed build off as newer each leave A's
# installed tree exactly as it was.
# Runs inside run-in-xvfb.sh with the updater test program as $1.
set -u
EXE=$1
HERE=$(cd "$(dirname "$0")" && pwd)
T=$TORAVEL_TEST_TMP/update
NAME=$(basename "$EXE")
APP=$T/apps/toravel
mkdir -p "$T/srv" "$T/apps"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$T/run.log" ] && cat "$T/run.log" >&2
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$T/tls.key" -out "$T/tls.crt" -days 1 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" >/dev/null 2>&1 || fail "certificate"
minisign -G -W -f -p "$T/key.pub" -s "$T/key.sec" >/dev/null 2>&1 || fail "key pair"

node "$HERE/server.mjs" "$T/tls.crt" "$T/tls.key" "$T/srv" >"$T/port" 2>"$T/server.log" &
srv=$!
trap 'kill $srv 2>/dev/null' EXIT
i=0
while [ ! -s "$T/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
port=$(head -n1 "$T/port")
[ -n "$port" ] || fail "server did not start"

# Version B: a tree whose executable records that it was started, and how.
mkdir -p "$T/treeB/out-sf6" "$T/treeB/ocr"
cat >"$T/treeB/$NAME" <<SCRIPT
#!/bin/sh
echo "B \$0" >"$T/b-started"
SCRIPT
chmod 755 "$T/treeB/$NAME"
echo "<!doctype html><title>B</title>" >"$T/treeB/out-sf6/index.html"
echo models >"$T/treeB/ocr/README"
tar --format=ustar -czf "$T/srv/package.tar.gz" -C "$T/treeB" . || fail "package"
tc() { printf 'version:%s\tplatform:linux-x86_64' "$1"; }
minisign -S -s "$T/key.sec" -m "$T/srv/package.tar.gz" -t "$(tc 6.3.0)" >/dev/null 2>&1 || fail "signing"
# The same bytes as they would have been signed for an older release.
cp "$T/srv/package.tar.gz" "$T/older.tar.gz"
minisign -S -s "$T/key.sec" -m "$T/older.tar.gz" -t "$(tc 6.1.0)" >/dev/null 2>&1 || fail "signing"
echo "other bytes" >"$T/other.bin"
minisign -S -s "$T/key.sec" -m "$T/other.bin" -t "$(tc 6.3.0)" >/dev/null 2>&1 || fail "signing"

manifest() { # version signature-file
  printf '{"version":"%s","notes":"test","platforms":{"linux-x86_64":{"url":"https://127.0.0.1:%s/package.tar.gz","signature":"%s"}}}' \
    "$1" "$port" "$(base64 -w0 "$2")" >"$T/srv/latest.json"
}
install_a() {
  rm -rf "$APP" "$T/b-started"
  mkdir -p "$APP/out-sf6"
  cp "$EXE" "$APP/$NAME"
  echo "<!doctype html><title>A</title>" >"$APP/out-sf6/index.html"
}
tree_of() { (cd "$T/apps" && find . -exec stat -c '%n %s %a' {} + | sort && find . -type f -exec sha256sum {} + | sort); }
run_a() {
  TORAVEL_TEST_UPDATE_ENDPOINT="https://127.0.0.1:$port/latest.json" \
    TORAVEL_TEST_UPDATE_PUBKEY="$(cat "$T/key.pub")" TORAVEL_TEST_UPDATE_CA="$T/tls.crt" \
    timeout 90 "$APP/$NAME" >"$T/run.log" 2>&1
  echo $?
}
expect_untouched() { # case expected-exit-code
  install_a
  before=$(tree_of)
  rc=$(run_a)
  [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"
  [ "$(tree_of)" = "$before" ] || fail "$1: the installed tree changed"
  [ ! -e "$T/b-started" ] || fail "$1: version B was started"
}

# A -> B
install_a
manifest 6.3.0 "$T/srv/package.tar.gz.minisig"
rc=$(run_a)
[ "$rc" = 0 ] || fail "update: exit code $rc"
[ -f "$T/b-started" ] || fail "update: B was not started"
grep -q "^B $APP/$NAME\$" "$T/b-started" || fail "update: B started from $(cat "$T/b-started")"
cmp -s "$APP/$NAME" "$T/treeB/$NAME" || fail "update: the executable is not B's"
[ -f "$APP/ocr/README" ] || fail "update: B's tree is incomplete"
[ "$(ls -A "$T/apps")" = "toravel" ] || fail "update: left behind: $(ls -A "$T/apps")"

# Failures: each leaves A as it was and says so on the console.
manifest 6.3.0 "$T/other.bin.minisig"
expect_untouched "bad signature" 12
grep -q "アップデートのインストールに失敗しました" "$T/run.log" || fail "bad signature: no diagnostic"

manifest 6.3.0 "$T/srv/package.tar.gz.minisig"
echo truncate >"$T/srv/mode.txt"
expect_untouched "truncated download" 12
rm -f "$T/srv/mode.txt"

manifest 6.1.0 "$T/srv/package.tar.gz.minisig"
expect_untouched "older version" 10

# A manifest that offers an older signed build under a newer version number is refused at the check.
manifest 6.3.0 "$T/older.tar.gz.minisig"
expect_untouched "older build offered as newer" 11
echo "self-update: A -> B and the failure cases passed"
