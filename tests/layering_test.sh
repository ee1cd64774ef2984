#!/usr/bin/env bash
# Checks the layers from the sources: each folder includes only its own headers and those of
# the layers below it (fib <- schema, engine, dbaccess <- ui <- app), and the layers below
# the windows include nothing of Qt. Prints every offending line; exits 1 when there is one.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
declare -A allowed=(
  [fib]="fib"
  [schema]="fib schema"
  [engine]="fib engine"
  [dbaccess]="fib dbaccess"
  [ui]="fib schema engine dbaccess ui"
  [app]="fib schema engine dbaccess ui app"
)
status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "layering: $line ($layer may not include $target/)"
      status=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[a-z]+/' "$layer" --include='*.h' --include='*.cpp' || true)
  case $layer in
    fib|schema|engine|dbaccess)
      if grep -rnE '^\s*#\s*include <Q[A-Za-z]' "$layer" --include='*.h' --include='*.cpp'; then
        echo "layering: $layer must not include Qt"
        status=1
      fi ;;
  esac
done
[ $status -eq 0 ] && echo "layering: every include follows the layers"
exit $status
