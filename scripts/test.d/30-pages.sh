#!/bin/sh
# Page module tests: the import boundaries of the layers (lib/README.md), the type check, the
# lint, then Vitest.
set -eu
npx depcruise app lib --config .dependency-cruiser.cjs --output-type err
npx tsc --noEmit -p .
npx eslint --max-warnings 0 .
npx vitest run
