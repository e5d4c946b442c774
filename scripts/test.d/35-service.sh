#!/bin/sh
# Hosted data service: the migrations on a throw-away PostgreSQL 15 cluster, the loopback test
# gateway and the pages' client module against them (node --test).
set -eu
cd "$(dirname "$0")/../.."
# Every file's clusters are copies of data folders made here (initdb and the migrations once, not
# once a file).
TORAVEL_PG_TEMPLATE=$(node tests/service/pg-template.mjs)
export TORAVEL_PG_TEMPLATE
trap 'rm -rf "$TORAVEL_PG_TEMPLATE"' EXIT
node --test --test-concurrency=2 tests/service/
