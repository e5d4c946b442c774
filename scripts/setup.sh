#!/bin/sh
# Installs everything the build and the tests need on Debian 12: system packages (only the
# missing ones) and the npm packages of package-lock.json. Safe to run again.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="
  build-essential cmake pkg-config clang clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shm0-dev libxcomposite-dev libxext-dev libxtst-dev
  nlohmann-json3-dev libfmt-dev libdeflate-dev zlib1g-dev libpng-dev libjpeg-dev
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-jpn tesseract-ocr-kor tesseract-ocr-rus
  libcurl4-openssl-dev libfreetype-dev fonts-dejavu-core libbrotli-dev libopencv-imgproc-dev
  xvfb xauth openbox xdotool x11-utils dbus-x11 openssl
  chromium chromium-headless-shell
  postgresql-15
  libsodium-dev minisign
  dpkg-dev file lintian desktop-file-utils appstream librsvg2-common
  nodejs npm
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# nodejs/npm may come from elsewhere (nvm, a tarball): only install them when absent.
if command -v node >/dev/null 2>&1; then
  missing=$(echo "$missing" | tr ' ' '\n' | grep -v -x -e nodejs -e npm | tr '\n' ' ')
fi
missing=$(echo "$missing" | xargs)
if [ -n "$missing" ]; then
  echo "setup: installing $missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

# Install scripts are skipped: onnxruntime-node would otherwise try to download at install time.
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --ignore-scripts --no-audit --no-fund
fi
