#!/usr/bin/env bash
# The demo: installs what quillon-cli needs, builds it (nothing else), and runs one whole
# replication on embedded databases. A sender and a receiver start with the same customers;
# quillon-cli config sets up one replication item; the sender then takes new orders,
# changes and deletes; an export carries the changes of the item to the receiver, and the
# demo checks that both now hold the same rows.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
if [ "${QUILLON_SKIP_SETUP:-}" != 1 ]; then
  bash scripts/install-packages.sh --cli
  bash scripts/build.sh --cli
fi
BUILD=${BUILD_DIR:-build}
[[ "$BUILD" = /* ]] || BUILD=$ROOT/$BUILD
CLI="$BUILD/quillon-cli"
DEMO=${DEMO_DIR:-$BUILD/demo}
export ISC_USER=${ISC_USER:-SYSDBA} ISC_PASSWORD=${ISC_PASSWORD:-masterkey}
# The embedded engine keeps its lock files in a folder of the demo's own.
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$BUILD/firebird-lock}
mkdir -p "$FIREBIRD_LOCK"
rm -rf "$DEMO" && mkdir -p "$DEMO"
# QUILLON_SERVER=localhost runs the same demo through a Firebird server instead of the
# embedded engine: every database name then starts with "localhost:".
AT=${QUILLON_SERVER:+$QUILLON_SERVER:}
# The server creates the database files as its own user, which must be able to write here.
[ -z "$AT" ] || chmod a+rwx "$DEMO"
CONFIG=${AT}$DEMO/config.gdb SENDER=${AT}$DEMO/sender.gdb RECEIVER=${AT}$DEMO/receiver.gdb

sql() {  # sql [DATABASE]: runs the statements on standard input
  isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" -ch WIN1251 "$@"
}
step() { printf '\n== %s\n' "$*"; }

for db in "$SENDER" "$RECEIVER"; do
  step "Work database $(basename "$db")"
  sql <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$db' USER '$ISC_USER' PASSWORD '$ISC_PASSWORD' DEFAULT CHARACTER SET WIN1251;
create table CUSTOMERS (ID integer not null primary key, NAME varchar(60) not null, CITY varchar(40));
create table ORDERS (ID integer not null primary key,
  CUSTOMER_ID integer not null references CUSTOMERS (ID),
  ORDERED timestamp, QTY integer, NOTE varchar(200));
insert into CUSTOMERS values (1, 'Acme Ltd', 'Leeds');
insert into CUSTOMERS values (2, 'Globex', 'Springfield');
commit;
SQL
done

step "Configuration database"
"$CLI" create-config "$CONFIG"
cfg() { "$CLI" config "$@" --config "$CONFIG"; }
cfg database add 1 "Head office"
cfg database add 2 "Branch"
cfg item add "Head office to branch" --sender 1 --receiver 2 >/dev/null
cfg flow add Sales --item 1 >/dev/null
# Every column of both tables; ORDERS.CUSTOMER_ID gets its lookup from its foreign key.
cfg table add Sales CUSTOMERS --db "$SENDER"
cfg table add Sales ORDERS --db "$SENDER"
cfg show

step "Prepare both databases"
"$CLI" prepare --db "$SENDER" --config "$CONFIG" --object-id 1
"$CLI" prepare --db "$RECEIVER" --config "$CONFIG" --object-id 2

step "Changes at the head office"
sql "$SENDER" <<'SQL'
insert into CUSTOMERS (ID, NAME, CITY) values (3, 'O''Hara & Sons "Ltd"', 'Cork');
insert into ORDERS (ID, CUSTOMER_ID, ORDERED, QTY, NOTE) values (100, 1, '2026-12-01 09:30:00', 5, 'first order');
insert into ORDERS (ID, CUSTOMER_ID, ORDERED, QTY, NOTE) values (101, 3, '2026-12-02 10:00:00', 2, 'note: urgent; 50% off');
insert into ORDERS (ID, CUSTOMER_ID, ORDERED, QTY, NOTE) values (102, 2, '2026-12-03 11:15:00', 1, 'cancelled later');
update CUSTOMERS set CITY = 'Shelbyville' where ID = 2;
update ORDERS set QTY = 7, CUSTOMER_ID = 2 where ID = 100;
delete from ORDERS where ID = 102;
commit;
SQL
"$CLI" status --db "$SENDER" --config "$CONFIG" --item 1

step "Export item 1 at the head office"
"$CLI" export --db "$SENDER" --config "$CONFIG" --item 1 --file "$DEMO/transfer.swp"
echo "transfer file: $(stat -c %s "$DEMO/transfer.swp") bytes"

step "Import at the branch"
"$CLI" import --db "$RECEIVER" --config "$CONFIG" --file "$DEMO/transfer.swp"
"$CLI" status --db "$RECEIVER" --config "$CONFIG"

step "Compare"
dump() {
  sql "$1" <<'SQL' | sed '/^$/d'
set heading off;
select DD_REPL_DB, DD_REPL_KEY, ID, NAME, CITY from CUSTOMERS order by ID;
select DD_REPL_DB, DD_REPL_KEY, ID, CUSTOMER_ID, cast(ORDERED as varchar(30)) as ORDERED, QTY, NOTE from ORDERS order by ID;
SQL
}
dump "$SENDER" > "$DEMO/sender.txt"
dump "$RECEIVER" > "$DEMO/receiver.txt"
cat "$DEMO/receiver.txt"
if diff -u "$DEMO/sender.txt" "$DEMO/receiver.txt"; then
  echo "The branch now holds the same customers and orders as the head office."
else
  echo "The databases differ." >&2
  exit 1
fi
