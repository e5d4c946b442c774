#!/bin/sh
# Page module tests (Vitest).
set -eu
npx vitest run
