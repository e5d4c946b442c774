#!/bin/sh
# Self-update end to end with the real bridge, libcurl, the release script and the rename swap.
# Release A is the install rules' tree with the updater test program as its executable, packed
# and signed by scripts/release.sh and unpacked into a folder of its own; release B, made by the
# same script, is served with its manifest from a loopback HTTPS server with a throw-away
# certificate. A finds B, downloads it, verifies it with a key pair generated here, swaps it in
# and restarts into B. Then an archive or a manifest altered after signing (another version, A's
# own older archive offered as B), a truncated download and A's own manifest each leave A's
# installed tree exactly as it was.
# Runs inside run-in-xvfb.sh: $1 the updater test program, $2 the build folder, $3 release.sh.
set -u
EXE=$1
BUILD=$2
RELEASE=$3
HERE=$(cd "$(dirname "$0")" && pwd)
T=$TORAVEL_TEST_TMP/update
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
BASE=https://127.0.0.1:$port

release() { # tree version out
  TORAVEL_SIGNING_KEY_FILE=$T/key.sec sh "$RELEASE" --tree "$1" --version "$2" --base-url "$BASE" --out "$3" \
    >"$T/release.log" 2>&1 || { cat "$T/release.log" >&2; fail "release.sh $2"; }
}

# Release A: what `cmake --install` puts in a prefix, run by the updater test program.
cmake --install "$BUILD" --prefix "$T/treeA" >/dev/null || fail "cmake --install"
cp "$EXE" "$T/treeA/bin/toravel" || fail "copy"
release "$T/treeA" 6.2.0 "$T/relA"
ARCH_A=$T/relA/toravel-6.2.0-linux-x86_64.tar.gz

# Release B: a tree of the same layout whose executable records that it was started, and how.
mkdir -p "$T/treeB/bin" "$T/treeB/lib/toravel/out-sf6" "$T/treeB/lib/toravel/ocr"
cat >"$T/treeB/bin/toravel" <<SCRIPT
#!/bin/sh
echo "B \$0" >"$T/b-started"
SCRIPT
chmod 755 "$T/treeB/bin/toravel"
echo "<!doctype html><title>B</title>" >"$T/treeB/lib/toravel/out-sf6/index.html"
echo models >"$T/treeB/lib/toravel/ocr/README"
release "$T/treeB" 6.3.0 "$T/relB"
ARCH_B=toravel-6.3.0-linux-x86_64.tar.gz
grep -q "\"url\": \"$BASE/$ARCH_B\"" "$T/relB/latest.json" || fail "manifest of B: $(cat "$T/relB/latest.json")"

serve_b() {
  rm -f "$T/srv/"*
  cp "$T/relB/$ARCH_B" "$T/relB/latest.json" "$T/srv/"
}
install_a() {
  rm -rf "$APP" "$T/b-started"
  mkdir -p "$APP"
  tar -xzf "$ARCH_A" -C "$APP" || fail "unpacking A"
}
tree_of() { (cd "$T/apps" && find . -exec stat -c '%n %s %a' {} + | sort && find . -type f -exec sha256sum {} + | sort); }
run_a() {
  TORAVEL_TEST_UPDATE_ENDPOINT="$BASE/latest.json" \
    TORAVEL_TEST_UPDATE_PUBKEY="$(cat "$T/key.pub")" TORAVEL_TEST_UPDATE_CA="$T/tls.crt" \
    timeout 90 "$APP/bin/toravel" >"$T/run.log" 2>&1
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
edit_manifest() { # node expression on m
  node -e 'const fs = require("node:fs"); const f = process.argv[1]; const m = JSON.parse(fs.readFileSync(f, "utf8"));
    '"$1"'; fs.writeFileSync(f, JSON.stringify(m));' "$T/srv/latest.json"
}

# A -> B
serve_b
install_a
[ -d "$APP/lib/toravel/out-sf6" ] || fail "A's tree has no lib/toravel/out-sf6"
rc=$(run_a)
[ "$rc" = 0 ] || fail "update: exit code $rc"
[ -f "$T/b-started" ] || fail "update: B was not started"
grep -q "^B $APP/bin/toravel\$" "$T/b-started" || fail "update: B started from $(cat "$T/b-started")"
cmp -s "$APP/bin/toravel" "$T/treeB/bin/toravel" || fail "update: the executable is not B's"
[ -f "$APP/lib/toravel/ocr/README" ] || fail "update: B's tree is incomplete"
[ ! -e "$APP/share" ] || fail "update: A's files were left in B's tree"
[ "$(ls -A "$T/apps")" = "toravel" ] || fail "update: left behind: $(ls -A "$T/apps")"

# Failures: each leaves A as it was and says so on the console.
serve_b
printf 'x' | dd of="$T/srv/$ARCH_B" bs=1 seek=200 conv=notrunc 2>/dev/null
expect_untouched "archive altered after signing" 12
grep -q "アップデートのインストールに失敗しました" "$T/run.log" || fail "altered archive: no diagnostic"

serve_b
edit_manifest 'm.version = "6.4.0"'
expect_untouched "manifest version altered after signing" 11

# A's own archive and signature, genuinely signed, offered under B's version number.
serve_b
cp "$ARCH_A" "$T/srv/"
edit_manifest 'm.platforms["linux-x86_64"] = { url: "'"$BASE/$(basename "$ARCH_A")"'", signature: fs.readFileSync("'"$ARCH_A"'.minisig").toString("base64") }'
expect_untouched "older release offered as newer" 11

serve_b
echo truncate >"$T/srv/mode.txt"
expect_untouched "truncated download" 12

rm -f "$T/srv/"*
cp "$T/relA/latest.json" "$T/srv/"
expect_untouched "the running version's own manifest" 10
echo "self-update: A -> B and the failure cases passed"
