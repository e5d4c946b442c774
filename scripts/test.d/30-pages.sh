#!/bin/sh
# Page module tests: the import boundaries of the layers (lib/README.md), exported functions that
# nothing calls, the type check, the lint, then Vitest.
set -eu
npx depcruise app lib --config .dependency-cruiser.cjs --output-type err
node scripts/unwired.mjs
npx tsc --noEmit -p .
npx eslint --max-warnings 0 .
npx vitest run
