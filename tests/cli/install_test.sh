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
# Prepare needs its database object in the configuration, an export its item.
isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" "$PREFIX/share/quillon/replcfg.gdb" <<SQL
insert into DD_OBJECTS (ID, NAME) values (1, 'Work');
insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (1, 'Work out', 1, 1);
commit;
SQL
"$CLI" prepare --db "$WORK" --object-id 1 --quiet
JSON=$("$CLI" status --db "$WORK" --format json)
grep -q "\"config_database\": \"$PREFIX/share/quillon/replcfg.gdb\"" <<<"$JSON" ||
  { echo "status did not use the installed configuration: $JSON" >&2; exit 1; }
grep -q '"healthy": true' <<<"$JSON" || { echo "status: $JSON" >&2; exit 1; }
if [ -e "$PREFIX/bin/quillon" ]; then
  # The desktop program comes with its launcher, icon and manual page.
  DESKTOP=$PREFIX/share/applications/quillon.desktop
  for f in "$DESKTOP" "$PREFIX/share/icons/hicolor/scalable/apps/quillon.svg" "$PREFIX/share/man/man1/quillon.1"; do
    [ -s "$f" ] || { echo "not installed: $f" >&2; exit 1; }
  done
  grep -qx "Exec=quillon" "$DESKTOP" && grep -qx "Icon=quillon" "$DESKTOP" ||
    { echo "launcher: $(cat "$DESKTOP")" >&2; exit 1; }
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$DESKTOP"; fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$PREFIX/share/man/man1/quillon.1" 2>/dev/null | grep -q "configure and run replication" ||
      { echo "the manual page does not read" >&2; exit 1; }
  fi
  # The desktop program finds the same configuration: its batch export writes the history
  # row there. Its help lies in share/quillon/help, without the build's files.
  QT_QPA_PLATFORM=offscreen "$PREFIX/bin/quillon" /ex "/us$ISC_USER" "/pw$ISC_PASSWORD" /id1 "/db$WORK" "/fr$PREFIX/t.swp"
  # Read whole before matching: grep -q ending early would fail the pipe under pipefail.
  HISTORY=$(echo "select 'history rows: ' || count(*) from DD_REPL_HISTORY;" |
    isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" "$PREFIX/share/quillon/replcfg.gdb")
  grep -q "history rows: 1" <<<"$HISTORY" ||
    { echo "the installed desktop program did not use the installed configuration: $HISTORY" >&2; exit 1; }
  [ "$(ls "$PREFIX/share/quillon/help")" = quillon.html ] ||
    { echo "help installed: $(ls "$PREFIX/share/quillon/help")" >&2; exit 1; }
fi
echo "installed into $PREFIX and ran status"
