# Starts the loopback fixture sites (sourced; inside run-in-xvfb.sh). Sets FIXTURE, HTTPS_PORT,
# HTTP_PORT and puts a recording stand-in for xdg-open first on PATH.
here=$(cd "$(dirname "$0")" && pwd)
FIXTURE="$TORAVEL_TEST_TMP/fixture"
mkdir -p "$FIXTURE" "$TORAVEL_TEST_TMP/bin"
# A throw-away certificate for this run only; only the test programs are told to accept it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$FIXTURE/key.pem" -out "$FIXTURE/cert.pem" -days 1 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" >/dev/null 2>&1
cat >"$TORAVEL_TEST_TMP/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$FIXTURE/launched.log"
EOS
chmod +x "$TORAVEL_TEST_TMP/bin/xdg-open"
: >"$FIXTURE/launched.log"
node "$here/fixture_server.mjs" "$FIXTURE/cert.pem" "$FIXTURE/key.pem" "$FIXTURE" >"$FIXTURE/server.log" 2>&1 &
FIXTURE_PID=$!
trap 'kill $FIXTURE_PID 2>/dev/null || true' EXIT
i=0
while [ ! -s "$FIXTURE/ports" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$FIXTURE/ports" ] || { echo "fixture server did not start" >&2; cat "$FIXTURE/server.log" >&2; exit 1; }
read HTTPS_PORT HTTP_PORT <"$FIXTURE/ports"
export PATH="$TORAVEL_TEST_TMP/bin:$PATH" SIDE_FIXTURE_DIR="$FIXTURE" SIDE_FIXTURE_CERT="$FIXTURE/cert.pem"
