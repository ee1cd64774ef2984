#!/usr/bin/env bash
# Configures and builds Quillon in ./build (or the folder given as $BUILD_DIR): everything,
# or with --cli only quillon-cli and its default configuration database (no desktop program,
# no tests), which is all the demo runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
case "${1:-}" in
  --cli) PARTS=OFF TARGETS=(--target quillon-cli default-config) ;;
  "") PARTS=ON TARGETS=() ;;
  *) echo "usage: $0 [--cli]" >&2; exit 2 ;;
esac
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DQUILLON_BUILD_TESTS=$PARTS -DQUILLON_BUILD_GUI=$PARTS >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" "${TARGETS[@]}"
