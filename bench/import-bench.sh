#!/usr/bin/env bash
# The whole import (quillon-cli import's one pass) against the raw writes of the same rows,
# embedded and through a Firebird 3 server on 127.0.0.1: 20 000 and 200 000 operations,
# forced writes off and on, with peak memory (replication_bench --stages import).
#
# The server is the one named by QUILLON_BENCH_SERVER ("127.0.0.1/3050", with ISC_USER and
# ISC_PASSWORD; its user must be able to create files in the temporary folder), or else
# one this script starts in a folder of its own, with its own port (QUILLON_BENCH_PORT,
# default 30655) and security database (bench/private-server.sh), and stops at the end.
#   bash bench/import-bench.sh [replication_bench options]
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${BUILD_DIR:-build}/bench/replication_bench
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$PWD/build/firebird-lock}
mkdir -p "$FIREBIRD_LOCK"
ARGS=("$@")
[ ${#ARGS[@]} -eq 0 ] && ARGS=(--operations 20000,200000 --forced-writes both)
echo "== embedded"
QUILLON_BENCH_SERVER= "$BENCH" --stages import "${ARGS[@]}"
if [ -z "${QUILLON_BENCH_SERVER:-}" ]; then
  DIR=$(mktemp -d /tmp/quillon-bench-server.XXXXXX)
  trap 'bash bench/private-server.sh stop "$DIR"; rm -rf "$DIR"' EXIT
  eval "export $(bash bench/private-server.sh start "$DIR" "${QUILLON_BENCH_PORT:-30655}")"
fi
echo "== through the server at $QUILLON_BENCH_SERVER"
"$BENCH" --stages import "${ARGS[@]}"
