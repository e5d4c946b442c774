#!/bin/sh
# clang-tidy over src/ with the bug-finding checks of .clang-tidy: a finding fails the step. Only the
# sources whose text or project headers changed since they were last found clean are checked
# (tools/clang-tidy-clean.txt; after a change, `node scripts/clang-tidy.mjs build-tidy --update`
# adds them); `--all` checks every one. Its own tree, configured only: clang-tidy reads the compile
# commands, one a source (the test build compiles in unity batches).
set -eu
cd "$(dirname "$0")/../.."
dir=${TIDY_BUILD_DIR:-build-tidy}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DTORAVEL_BENCH=OFF -DTORAVEL_UNITY=OFF >/dev/null
node scripts/clang-tidy.mjs "$dir" "$@"
