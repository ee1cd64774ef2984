#!/usr/bin/env bash
# Builds the suites that need no display with AddressSanitizer and UndefinedBehaviorSanitizer
# in ./build-sanitize (or $SANITIZE_DIR) and runs them. The packages must be installed
# (scripts/install-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${SANITIZE_DIR:-build-sanitize}
# The Firebird engine keeps its own pools for the life of the process: leaks at exit are
# its, not ours, so leak detection is off; every other finding stops the program that made
# it (the build runs quillon-cli too, to make the default configuration database).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$PWD/$DIR/firebird-lock}
mkdir -p "$FIREBIRD_LOCK"
cmake -S . -B "$DIR" -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_GUI=OFF >/dev/null
cmake --build "$DIR" -j"$(nproc)"
ctest --test-dir "$DIR" -j"$(nproc)" --output-on-failure --timeout 900
