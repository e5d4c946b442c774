#!/bin/sh
# Hosted data service: the migrations on a throw-away PostgreSQL 15 cluster, the loopback test
# gateway and the pages' client module against them (node --test).
set -eu
cd "$(dirname "$0")/../.."
node --test --test-concurrency=2 tests/service/
