#!/bin/sh
# Page module tests: the import boundaries of the layers (lib/README.md), then Vitest.
set -eu
npx depcruise app lib --config .dependency-cruiser.cjs --output-type err
npx vitest run
