#!/usr/bin/env bash
# By hand, against a running Firebird server: what only a server shows about capture
# during an apply. (1) Another process's insert into the receiver while an import applies
# is captured, and the replay is not. (2) An import killed with SIGKILL in the middle of its
# apply leaves capture on for everyone, and the next import applies the rest once.
# Usage: ISC_PASSWORD=... bash scripts/server-check.sh   (QUILLON_SERVER defaults to localhost;
# CHECK_DIR, default /tmp/quillon-server-check, must be reachable by the server's user)
set -euo pipefail
cd "$(dirname "$0")/.."
CLI="$PWD/${BUILD_DIR:-build}/quillon-cli"
DIR=${CHECK_DIR:-/tmp/quillon-server-check}
export ISC_USER=${ISC_USER:-SYSDBA} ISC_PASSWORD=${ISC_PASSWORD:?give the server\'s SYSDBA password}
AT=${QUILLON_SERVER:-localhost}:
rm -rf "$DIR" && mkdir -p "$DIR"
chmod a+rwx "$DIR"  # the server creates the database files as its own user
S=$AT$DIR/sender.gdb R=$AT$DIR/receiver.gdb C=$AT$DIR/config.gdb
ROWS=20000

sql() { isql-fb -q -b -ch WIN1251 "$@"; }
value() { sql "$R" | awk 'NF { v = $0 } END { gsub(/^ +| +$/, "", v); print v }'; }  # value <<< "select ..."
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1 ($3)"; else echo "FAILED: $1: expected $2, got $3" >&2; exit 1; fi
}
# Runs an import in the background and returns once its apply has replayed 100 operations.
import_until_applying() {
  "$CLI" import --db "$R" --config "$C" --file "$1" --verbose 2>"$1.log" &
  IMPORT=$!
  until grep -q "Replicate data: operation 100 of" "$1.log" 2>/dev/null; do
    kill -0 $IMPORT 2>/dev/null || { cat "$1.log" >&2; exit 1; }
    sleep 0.05
  done
}
bulk() {  # bulk FIRST FILE: ROWS inserts at the sender, exported to FILE
  sql "$S" <<SQL
set term ^;
execute block as declare i integer = $1; begin while (i < $1 + $ROWS) do begin
  insert into CUSTOMERS (ID, NAME) values (:i, 'bulk ' || :i); i = i + 1; end end^
set term ;^
commit;
SQL
  "$CLI" export --db "$S" --config "$C" --item 1 --file "$2" --quiet
}

"$CLI" create-config "$C" --quiet
sql "$C" <<'SQL'
insert into DD_OBJECTS (ID, NAME) values (1, 'Head office');
insert into DD_OBJECTS (ID, NAME) values (2, 'Branch');
insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (1, 'Head office to branch', 1, 2);
insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (2, 'Branch to head office', 2, 1);
insert into DD_PUBLICATIONS (ID, NAME) values (1, 'Customers');
insert into DD_SUBSCRIPTIONS (ID, PUBLICATION_ID, REP_ITEM_ID) values (1, 1, 1);
insert into DD_SUBSCRIPTIONS (ID, PUBLICATION_ID, REP_ITEM_ID) values (2, 1, 2);
insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (1, 'CUSTOMERS', 1);
insert into DD_FIELDS (ID, NAME, TABLE_ID) values (1, 'ID', 1);
insert into DD_FIELDS (ID, NAME, TABLE_ID) values (2, 'NAME', 1);
commit;
SQL
for db in "$S" "$R"; do
  sql <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$db' DEFAULT CHARACTER SET WIN1251;
create table CUSTOMERS (ID integer not null primary key, NAME varchar(60));
commit;
SQL
done
"$CLI" prepare --db "$S" --config "$C" --object-id 1 --quiet
"$CLI" prepare --db "$R" --config "$C" --object-id 2 --quiet

echo "== another process inserts into the receiver while an import applies $ROWS operations"
bulk 1 "$DIR/first.swp"
import_until_applying "$DIR/first.swp"
echo "insert into CUSTOMERS (ID, NAME) values (900001, 'typed at the branch'); commit;" | sql "$R"
wait $IMPORT
check "the other process's insert is captured, the replay is not" "CUSTOMERS I 2" \
  "$(value <<< "select TABLE_NAME || ' ' || OPER || ' ' || DD_REPL_DB from DD_LOG;")"
check "customers at the branch" $((ROWS + 1)) "$(value <<< "select count(*) from CUSTOMERS;")"

echo "== an import killed with SIGKILL in the middle of its apply"
bulk $((ROWS + 1)) "$DIR/second.swp"
import_until_applying "$DIR/second.swp"
kill -KILL $IMPORT
wait $IMPORT 2>/dev/null || true  # the kill is expected
echo "insert into CUSTOMERS (ID, NAME) values (900002, 'typed after the crash'); commit;" | sql "$R"
check "DD_SEMAPHORE after the crash" 0 "$(value <<< "select gen_id(DD_SEMAPHORE, 0) from rdb\$database;")"
check "change-log rows (the insert after the crash is captured)" 2 "$(value <<< "select count(*) from DD_LOG;")"
check "operations still waiting (the dead apply was undone)" $ROWS "$(value <<< "select count(*) from DD_TMP_LOG;")"
"$CLI" import --db "$R" --config "$C" --file "$DIR/second.swp" --quiet
check "customers after the next import" $((2 * ROWS + 2)) "$(value <<< "select count(*) from CUSTOMERS;")"
check "operations waiting" 0 "$(value <<< "select count(*) from DD_TMP_LOG;")"
check "change-log rows (the replay is not captured)" 2 "$(value <<< "select count(*) from DD_LOG;")"
echo "Capture held for every other connection during the apply and after its crash."
