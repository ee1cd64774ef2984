#!/usr/bin/env bash
# Pictures of every window, as drawn on a 1024x768 screen at 100 % and at 200 %, for looking
# at: scripts/screenshots.sh [FOLDER] writes FOLDER/100 and FOLDER/200 (default: shots).
# Needs a built tree (scripts/build.sh) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
out="$(realpath -m "${1:-shots}")"
export FIREBIRD_LOCK="$PWD/$build/firebird-lock"
mkdir -p "$FIREBIRD_LOCK"
for scale in 1 2; do
    folder="$out/${scale}00"
    mkdir -p "$folder"
    for program in test_desktop test_ui; do
        # Only failed tests are printed; Qt's notes on standard error are left out.
        QT_SCALE_FACTOR=$scale QUILLON_SCREENSHOTS="$folder" \
            xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/$program" --gtest_brief=1 2>/dev/null |
            grep -v '^Running main\|^\[==========\]\|^\[  PASSED  \]' || true
    done
    echo "$folder: $(ls "$folder" | wc -l) picture(s)"
done
