#!/usr/bin/env bash
# An installation into a fresh prefix: the programs, the default configuration database
# and the manual page land where they belong, and the installed quillon-cli finds its
# configuration without being told where it is.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d /tmp/quillon-install-XXXXXX)
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
CLI=$PREFIX/bin/quillon-cli
for f in "$CLI" "$PREFIX/share/quillon/replcfg.gdb" "$PREFIX/share/man/man1/quillon-cli.1"; do
  [ -e "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
"$CLI" --version | grep -qx "quillon-cli [0-9.]*"
export ISC_USER=SYSDBA ISC_PASSWORD=masterkey
WORK=$PREFIX/work.gdb
isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$WORK' DEFAULT CHARACTER SET WIN1251;
create table T (ID integer);
commit;
SQL
# Prepare needs its database object in the configuration.
isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" "$PREFIX/share/quillon/replcfg.gdb" <<SQL
insert into DD_OBJECTS (ID, NAME) values (1, 'Work');
commit;
SQL
"$CLI" prepare --db "$WORK" --object-id 1 --quiet
JSON=$("$CLI" status --db "$WORK" --format json)
echo "$JSON" | grep -q "\"config_database\": \"$PREFIX/share/quillon/replcfg.gdb\"" ||
  { echo "status did not use the installed configuration: $JSON" >&2; exit 1; }
echo "$JSON" | grep -q '"healthy": true' || { echo "status: $JSON" >&2; exit 1; }
# The desktop program, when built, finds the installed configuration database and guide.
if [ -x "$BUILD/quillon" ]; then
  [ -e "$PREFIX/share/quillon/help/quillon.html" ] || { echo "not installed: the operator's guide" >&2; exit 1; }
  isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" "$PREFIX/share/quillon/replcfg.gdb" <<SQL
insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (1, 'Self', 1, 1);
commit;
SQL
  QT_QPA_PLATFORM=offscreen "$PREFIX/bin/quillon" /ex "/us$ISC_USER" "/pw$ISC_PASSWORD" /id1 "/db$WORK" \
    "/fr$PREFIX/t.swp" 2>"$PREFIX/quillon.err" ||
    { echo "the installed quillon failed:" >&2; cat "$PREFIX/quillon.err" >&2; exit 1; }
fi
echo "installed into $PREFIX and ran status"
