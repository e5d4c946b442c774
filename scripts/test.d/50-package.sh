#!/bin/sh
# The Debian package from the build the tests used: the toravel executable is relinked without
# its test hooks and without the development run's switch, packed with CPack and checked with lintian; the package is unpacked into a
# temporary root, its desktop entry and metainfo are validated, nothing in it names the source or
# build folders, and the unpacked program starts under Xvfb and loads both games' pages while the
# build tree is moved out of reach. The executable is relinked with its test hooks at the end.
#
# The package here is compressed with gzip: the same files as a release package (xz, smaller),
# made in seconds instead of well over a minute on a two-core machine.
set -eu
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
src=$(pwd -P)
build=$(cd "$BUILD_DIR" && pwd -P)
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/toravel-package.XXXXXX")
AWAY=""
started=$(date +%s)
lap() { echo "package: $* ($(($(date +%s) - started)) s)"; }
restore() {
  [ -n "$AWAY" ] && [ -d "$AWAY" ] && mv "$AWAY" "$build"
  AWAY=""
  # Back to the build the other steps use, with its test hooks and the development run.
  cmake -S . -B "$build" -DTORAVEL_TEST_HOOKS=ON -DTORAVEL_DEV_RUN=ON >/dev/null &&
    cmake --build "$build" -j"$(nproc)" --target toravel >/dev/null
  rm -rf "$ROOT"
  lap "done"
}
trap restore EXIT
trap 'exit 1' INT TERM
fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DTORAVEL_TEST_HOOKS=OFF -DTORAVEL_DEV_RUN=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target toravel_install_files >/dev/null
lap "relinked without test hooks and development run"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$ROOT.cpack" 2>&1) ||
  { cat "$ROOT.cpack" >&2; rm -f "$ROOT.cpack"; fail "cpack"; }
rm -f "$ROOT.cpack"
DEB=$(ls "$build"/packages/toravel_*_amd64.deb)
version=$(sed -n 's/^TORAVEL_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$DEB" Package)" = toravel ] || fail "package name $(dpkg-deb -f "$DEB" Package)"
[ "$(dpkg-deb -f "$DEB" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$DEB" Version), program $version"
depends=$(dpkg-deb -f "$DEB" Depends)
# From the binaries (dpkg-shlibdeps), the language data the recogniser loads, the link opener.
for dep in libgtk-3-0 libwebkit2gtk-4.1-0 libtesseract5 tesseract-ocr-eng tesseract-ocr-jpn tesseract-ocr-kor xdg-utils; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$dep\( \|$\)" || fail "Depends lacks $dep: $depends"
done
lap "built $(basename "$DEB"), $(du -k "$DEB" | cut -f1) KiB, installed $(dpkg-deb -f "$DEB" Installed-Size) KiB"

# lintian: no errors (warnings are printed).
lintian --tag-display-limit 0 "$DEB" >"$ROOT.lintian" 2>&1 || true
grep -v '^running with root privileges' "$ROOT.lintian" || true
if grep -q '^E: ' "$ROOT.lintian"; then rm -f "$ROOT.lintian"; fail "lintian reports errors"; fi
rm -f "$ROOT.lintian"
lap "lintian"

dpkg-deb -x "$DEB" "$ROOT"
EXE=$ROOT/usr/bin/toravel
[ -x "$EXE" ] || fail "no usr/bin/toravel in the package"
[ -d "$ROOT/usr/lib/toravel/out-sf6" ] || fail "no usr/lib/toravel/out-sf6 in the package"
desktop-file-validate "$ROOT/usr/share/applications/com.toravel.app.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/com.toravel.app.metainfo.xml" || fail "metainfo"
for size in 16 24 32 48 64 128 256 512; do
  icon=$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/com.toravel.app.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "the ${size}x${size} icon: $(file -b "$icon")"
done
# The shipped program has no test hooks and no development run (its start-up lines are the
# "development run: ..." texts of main.cpp), and nothing in the tree names the source or build folders.
if grep -q -a -e TORAVEL_PAGE_PROBE -e TORAVEL_VIEWER_BASE "$EXE"; then fail "the packaged program has test hooks"; fi
if grep -q -a -F "development run: " "$EXE"; then fail "the packaged program has the development run"; fi
if grep -r -l -a -F -e "$src/" -e "$build/" "$ROOT" | grep .; then fail "the files above name $src or $build"; fi
lap "unpacked and checked"

# The unpacked program, with the build tree out of reach, loads both games' pages.
AWAY=$build.away.$$
mv "$build" "$AWAY"
sh tests/xvfb/run-in-xvfb.sh sh tests/xvfb/pages_in_window_test.sh "$EXE" || fail "the unpacked program did not load its pages"
lap "the unpacked program loaded both games' pages"
