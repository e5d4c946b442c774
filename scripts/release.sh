#!/bin/sh
# Makes a release: the installed tree, the archive the self-updater unpacks, its minisign
# signature, the update manifest (latest.json) and, with --deb, the Debian package.
#
#   scripts/release.sh --base-url https://HOST/download [--out DIR] [--notes TEXT] [--deb]
#       builds build-release/ (test hooks off), installs it into a fresh tree and packs that;
#   scripts/release.sh --tree DIR --version X.Y.Z --base-url ... [--out DIR] [--notes TEXT]
#       packs an installed tree as it is (no build).
#
# The signing key never lives in the repository: TORAVEL_SIGNING_KEY_FILE names a minisign
# secret key file, or TORAVEL_SIGNING_KEY holds its text. An encrypted key makes minisign ask
# for its password.
#
# What is signed is the archive; the trusted comment names the version and the platform, which
# the updater compares with the manifest's offer, so a manifest cannot pass an older signed
# archive off as newer. Output, in --out (default dist/):
#   toravel-<version>-linux-x86_64.tar.gz, .tar.gz.minisig, latest.json[, toravel_<version>_amd64.deb]
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)

PLATFORM=linux-x86_64
BUILD_DIR=build-release
TREE=""
VERSION=""
BASE_URL=""
OUT=$REPO/dist
NOTES=""
DEB=0
usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
die() { echo "release: $*" >&2; exit 1; }
while [ $# -gt 0 ]; do
  case $1 in
    --tree) TREE=$2; shift 2 ;;
    --version) VERSION=$2; shift 2 ;;
    --base-url) BASE_URL=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    --notes) NOTES=$2; shift 2 ;;
    --build-dir) BUILD_DIR=$2; shift 2 ;;
    --deb) DEB=1; shift ;;
    -h|--help) usage ;;
    *) echo "release: unknown argument $1" >&2; usage ;;
  esac
done

# Paths given on the command line are taken from where the script was called.
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
[ -z "$TREE" ] || TREE=$(abs "$TREE")
OUT=$(abs "$OUT")
[ -z "${TORAVEL_SIGNING_KEY_FILE:-}" ] || TORAVEL_SIGNING_KEY_FILE=$(abs "$TORAVEL_SIGNING_KEY_FILE")
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$REPO/$BUILD_DIR ;; esac
cd "$REPO"

case $BASE_URL in
  https://*) BASE_URL=${BASE_URL%/} ;;
  *) die "--base-url must be an https address (the updater fetches only https)" ;;
esac
if [ -n "$VERSION" ]; then
  echo "$VERSION" | grep -Eq '^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$' || die "version $VERSION is not X.Y.Z"
fi

# The signing key, checked before anything is built.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/toravel-release.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
if [ -n "${TORAVEL_SIGNING_KEY_FILE:-}" ]; then
  [ -r "$TORAVEL_SIGNING_KEY_FILE" ] || die "cannot read TORAVEL_SIGNING_KEY_FILE ($TORAVEL_SIGNING_KEY_FILE)"
  KEY=$TORAVEL_SIGNING_KEY_FILE
elif [ -n "${TORAVEL_SIGNING_KEY:-}" ]; then
  KEY=$WORK/signing.key
  (umask 077 && printf '%s\n' "$TORAVEL_SIGNING_KEY" >"$KEY")
else
  die "no signing key: set TORAVEL_SIGNING_KEY_FILE (a minisign secret key file) or TORAVEL_SIGNING_KEY"
fi
command -v minisign >/dev/null || die "minisign is not installed (scripts/setup.sh installs it)"

if [ -z "$TREE" ]; then
  # A release is built with the test hooks and the development run off, from the page exports of
  # this checkout.
  npm run -s build
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORAVEL_TEST_HOOKS=OFF -DTORAVEL_DEV_RUN=OFF -DTORAVEL_BENCH=OFF
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target toravel toravel_install_files
  hooks=$(sed -n 's/^TORAVEL_TEST_HOOKS:BOOL=//p' "$BUILD_DIR/CMakeCache.txt")
  [ "$hooks" = OFF ] || die "$BUILD_DIR is configured with the test hooks"
  dev_run=$(sed -n 's/^TORAVEL_DEV_RUN:BOOL=//p' "$BUILD_DIR/CMakeCache.txt")
  [ "$dev_run" = OFF ] || die "$BUILD_DIR is configured with the development run"
  build_version=$(sed -n 's/^TORAVEL_VERSION:INTERNAL=//p' "$BUILD_DIR/CMakeCache.txt")
  [ -z "$VERSION" ] || [ "$VERSION" = "$build_version" ] || die "--version $VERSION is not the program's version $build_version"
  VERSION=$build_version
  TREE=$WORK/tree
  cmake --install "$BUILD_DIR" --prefix "$TREE" --strip >/dev/null
  if [ "$DEB" = 1 ]; then
    (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
  fi
else
  [ -n "$VERSION" ] || die "--tree needs --version"
  [ "$DEB" = 0 ] || die "--deb needs a build (drop --tree)"
fi
[ -x "$TREE/bin/toravel" ] || die "$TREE holds no bin/toravel"
[ -d "$TREE/lib/toravel/out-sf6" ] || die "$TREE holds no lib/toravel/out-sf6"

mkdir -p "$OUT"
NAME=toravel-$VERSION-$PLATFORM.tar.gz
ARCHIVE=$OUT/$NAME
# The updater unpacks plain files and folders only, in ustar form; owners are not kept.
if find "$TREE" ! -type f ! -type d | grep -q .; then die "$TREE holds links or special files"; fi
tar --format=ustar --owner=0 --group=0 --numeric-owner --sort=name --use-compress-program="gzip -9n" \
  -C "$TREE" -cf "$ARCHIVE.part" . || die "cannot pack $TREE"
mv "$ARCHIVE.part" "$ARCHIVE"

STAMP=$(date -u +%s)
TRUSTED=$(printf 'timestamp:%s\tfile:%s\tversion:%s\tplatform:%s' "$STAMP" "$NAME" "$VERSION" "$PLATFORM")
rm -f "$ARCHIVE.minisig"
minisign -S -s "$KEY" -m "$ARCHIVE" -x "$ARCHIVE.minisig" -c "toravel $VERSION $PLATFORM" -t "$TRUSTED" >/dev/null

[ -n "$NOTES" ] || NOTES="TORAVEL $VERSION"
node -e '
  const [version, notes, date, platform, url, sigFile, out] = process.argv.slice(1);
  const fs = require("node:fs");
  const signature = fs.readFileSync(sigFile).toString("base64");
  const manifest = { version, notes, pub_date: date, platforms: { [platform]: { url, signature } } };
  fs.writeFileSync(out + ".part", JSON.stringify(manifest, null, 2) + "\n");
  fs.renameSync(out + ".part", out);
' "$VERSION" "$NOTES" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$PLATFORM" "$BASE_URL/$NAME" "$ARCHIVE.minisig" "$OUT/latest.json"

if [ "$DEB" = 1 ]; then
  cp "$BUILD_DIR"/packages/toravel_"$VERSION"_*.deb "$OUT"/
fi
echo "release: $VERSION in $OUT: $(cd "$OUT" && ls | tr '\n' ' ')"
