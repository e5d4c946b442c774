#!/bin/sh
# Fresh machine to running application: install, build, start toravel in the current X session.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/src/app/toravel "$@"
