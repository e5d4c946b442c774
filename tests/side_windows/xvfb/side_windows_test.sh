# The side windows with real windows against the loopback fixture sites.
# Usage: side_windows_test.sh <side-windows-xvfb> [--bench]
set -eu
. "$(dirname "$0")/fixture.sh"
"$@"
