#!/usr/bin/env bash
# The operator's whole job in the desktop program, done with key presses and mouse clicks
# only, on a virtual display with a window manager: log in, enter two databases, an item,
# a flow with two tables and a lookup, prepare the sender and the receiver (answering the
# receiver's information box), export, import with one row the receiver refuses (the
# result says so), view the result, compare, and end the program with SIGTERM.
# SQL is used only around the program: to create the work databases, to change the
# sender while the program is disconnected, and to check what the receiver holds.
#
# Usage: desktop-job.sh [BUILD_DIR]      (default: build)
# Screenshots and the program's output land in $JOB_DIR (default BUILD_DIR/desktop-job).
# Exits 0 when the job went through, 1 when a step failed (with a screenshot named after
# it), 77 when xvfb-run, openbox, xdotool or xclip is missing. Screenshots need scrot.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-${BUILD_DIR:-build}}
[[ "$BUILD" = /* ]] || BUILD=$ROOT/$BUILD

for tool in xvfb-run openbox xdotool xclip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (bash scripts/install-packages.sh installs it)"
    exit 77
  fi
done

if [ -z "${QUILLON_JOB_DISPLAY:-}" ]; then
  # A display of its own, 1024x768, with a window manager; the job runs inside it.
  export QUILLON_JOB_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$BUILD"
fi

QUILLON=$BUILD/quillon
CLI=$BUILD/quillon-cli
for program in "$QUILLON" "$CLI"; do
  [ -x "$program" ] || { echo "not built: $program" >&2; exit 1; }
done
JOB=${JOB_DIR:-$BUILD/desktop-job}
rm -rf "$JOB" && mkdir -p "$JOB/tmp" "$JOB/config/Quillon" "$JOB/shots"
export ISC_USER=SYSDBA ISC_PASSWORD=masterkey
# Private lock files, settings and temporary folder (the transport file goes there).
export FIREBIRD_LOCK=$JOB/firebird-lock XDG_CONFIG_HOME=$JOB/config TMPDIR=$JOB/tmp
mkdir -p "$FIREBIRD_LOCK"
SENDER=$JOB/sender.gdb RECEIVER=$JOB/receiver.gdb CONFIG=$JOB/config.gdb
STEP_TIMEOUT=${QUILLON_JOB_TIMEOUT:-30}
PID=""

sql() { isql-fb -q -b -u "$ISC_USER" -p "$ISC_PASSWORD" -ch WIN1251 "$@"; }
shot() { scrot --overwrite "$JOB/shots/$1.png" 2>/dev/null || true; }
say() { printf '%s  %s\n' "$(date +%T)" "$*"; }
fail() {
  shot failure
  echo "FAILED: $*" >&2
  echo "screenshot: $JOB/shots/failure.png; program output: $JOB/quillon.log" >&2
  [ -z "$PID" ] || kill -9 "$PID" 2>/dev/null || true
  exit 1
}
cleanup() {
  [ -z "$PID" ] || kill -9 "$PID" 2>/dev/null || true
  [ -z "${WM:-}" ] || kill "$WM" 2>/dev/null || true
}
trap cleanup EXIT

alive() { [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; }
# The id of the visible window whose title matches the pattern, waiting for it to appear.
window() {
  local id
  alive || fail "the program is gone while waiting for \"$1\""
  id=$(timeout "${2:-$STEP_TIMEOUT}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1) ||
    fail "no window \"$1\" within ${2:-$STEP_TIMEOUT} s"
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  echo "$id"
}
gone() {  # waits until no visible window matches the pattern
  local deadline=$((SECONDS + STEP_TIMEOUT))
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "window \"$1\" still open after $STEP_TIMEOUT s"
    sleep 0.2
  done
}
key() { xdotool key --clearmodifiers --delay 80 "$@"; }
typed() { xdotool type --clearmodifiers --delay 25 "$1"; }
# The text of the message box in front, through its Ctrl+C.
box_text() {
  # xclip keeps serving what it was given until another program takes the clipboard.
  : | timeout 5 xclip -selection clipboard >/dev/null 2>&1 || true
  key ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}
# A box the step did not expect ends the job with its text.
no_box() {
  local id
  for title in '^Error$' '^Warning$' '^Information$' '^Confirm$'; do
    if id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1) && [ -n "$id" ]; then
      xdotool windowactivate --sync "$id" 2>/dev/null || true
      fail "$1: unexpected box: $(box_text)"
    fi
  done
}
# Waits until the main window takes input again (an operation has ended): Ctrl+H opens
# the export history only then, as input during an operation is dropped.
idle() {
  local deadline=$((SECONDS + STEP_TIMEOUT)) main
  while :; do
    no_box "$1"
    main=$(window '^Quillon( - .*)?$')
    key ctrl+h
    if timeout 2 xdotool search --sync --onlyvisible --name '^Export history$' >/dev/null 2>&1; then
      window '^Export history$' >/dev/null
      key Escape
      gone '^Export history$'
      return
    fi
    [ $SECONDS -lt $deadline ] || fail "$1 did not end within $STEP_TIMEOUT s"
  done
}
# Waits until the program has used no processor time for a second: the work a key
# started has ended.
settled() {
  local deadline=$((SECONDS + STEP_TIMEOUT)) before now quiet=0
  before=$(awk '{print $14 + $15}' /proc/"$PID"/stat)
  while [ $quiet -lt 4 ]; do
    sleep 0.25
    no_box "$1"
    now=$(awk '{print $14 + $15}' /proc/"$PID"/stat 2>/dev/null) || fail "the program is gone during $1"
    if [ "$now" = "$before" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    before=$now
    [ $SECONDS -lt $deadline ] || fail "$1 did not end within $STEP_TIMEOUT s"
  done
}
login() {  # login DATABASE [USER PASSWORD]: the login dialog, user and password kept when not given
  window '^DataBase Login$' >/dev/null
  key ctrl+a
  typed "$1"
  # The fields are reached by their mnemonics: Return in the name field may take a suggestion.
  key alt+u
  if [ -n "${2:-}" ]; then
    key ctrl+a; typed "$2"; key alt+p ctrl+a; typed "$3"
  else
    key alt+p
  fi
  key Return
  gone '^DataBase Login$'
  window "^Quillon - $1\$" >/dev/null
  no_box "login to $1"
}

say "Work databases and an empty configuration in $JOB"
for db in "$SENDER" "$RECEIVER"; do
  sql <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$db' USER '$ISC_USER' PASSWORD '$ISC_PASSWORD' DEFAULT CHARACTER SET WIN1251;
create table CUSTOMERS (ID integer not null primary key, NAME varchar(60) not null, CITY varchar(40));
create table ORDERS (ID integer not null primary key, CUSTOMER_ID integer not null, QTY integer, NOTE varchar(200));
insert into CUSTOMERS values (1, 'Acme Ltd', 'Leeds');
insert into CUSTOMERS values (2, 'Globex', 'Springfield');
commit;
SQL
done
# The receiver takes no order of 100 or more: one operation of the import fails there.
echo "alter table ORDERS add constraint ORDERS_QTY_LIMIT check (QTY < 100); commit;" | sql "$RECEIVER"
"$CLI" create-config "$CONFIG" >/dev/null
printf '[System]\nConfigDbName=%s\n' "$CONFIG" >"$JOB/config/Quillon/quillon.ini"

openbox >/dev/null 2>&1 &
WM=$!
"$QUILLON" >"$JOB/quillon.log" 2>&1 &
PID=$!

say "Log in to the sender"
window '^Quillon$' >/dev/null
login "$SENDER" "$ISC_USER" "$ISC_PASSWORD"
shot 01-connected

say "Enter two databases"
key alt+d
typed 1; key Tab; typed "Head office"; key Return Down
typed 2; key Tab; typed "Branch"; key Return Up
no_box "entering the databases"

say "Enter an item from the head office to the branch"
key alt+m
typed "Head to branch"; key Tab; typed h; key Tab; typed b; key Return
no_box "entering the item"

say "Create the flow Sales"
key alt+w
window '^Input$' >/dev/null
key ctrl+a; typed Sales; key Return
gone '^Input$'
no_box "creating the flow"
shot 02-configured

say "Configure the flow: two tables, one lookup typed"
key alt+g
window '^"Sales" data flow$' >/dev/null
key alt+t Home space Down space
key alt+f Home
key alt+n; typed CUSTOMERS
key alt+k; typed ID
no_box "configuring the flow"
shot 03-flow
key Escape
gone '^"Sales" data flow$'

say "Prepare the sender"
key alt+d ctrl+Home alt+r
idle "preparing the sender"

say "Disconnect; the sender takes new customers and orders"
key alt+f d
window '^Quillon$' >/dev/null
sql "$SENDER" <<'SQL'
insert into CUSTOMERS (ID, NAME, CITY) values (3, 'Initech', 'Austin');
insert into ORDERS (ID, CUSTOMER_ID, QTY, NOTE) values (100, 3, 5, 'first order');
insert into ORDERS (ID, CUSTOMER_ID, QTY, NOTE) values (101, 1, 500, 'too many for the branch');
insert into ORDERS (ID, CUSTOMER_ID, QTY, NOTE) values (102, 2, 1, 'small');
update CUSTOMERS set CITY = 'Shelbyville' where ID = 2;
commit;
SQL

say "Connect to the sender again and export"
key ctrl+l
login "$SENDER"
key ctrl+e
window '^Input$' >/dev/null
key Return
gone '^Input$'
idle "the export"
[ -s "$TMPDIR/_repl_.swp" ] || fail "the export wrote no transport file $TMPDIR/_repl_.swp"
shot 04-exported

say "Connect to the receiver and prepare it"
key ctrl+l
login "$RECEIVER"
key alt+d ctrl+End alt+r
window '^Information$' >/dev/null
INFO=$(box_text)
shot 05-receiver-information
grep -q "No replication item sends from database object 2" <<<"$INFO" || fail "information box says: $INFO"
key Return
gone '^Information$'
idle "preparing the receiver"

say "Import"
key ctrl+i
window '^Warning$' >/dev/null
RESULT=$(box_text)
shot 06-import-result
echo "$RESULT" | sed -n '/^[^-]/p'
grep -Eq "\b1 failed" <<<"$RESULT" || fail "the import's result does not say that one operation failed: $RESULT"
key alt+y
window '^View import result$' >/dev/null
sleep 0.5
shot 07-view-import-result
key Escape
gone '^View import result$'
idle "viewing the import result"

say "Compare from the sender"
key ctrl+l
login "$SENDER"
key alt+v r
window '^Compare "Head to branch" with its receiver$' >/dev/null
key alt+r
typed "$RECEIVER"
key alt+c
# Write repair file answers only once the comparison has ended; pressed earlier, its
# Alt+W would be dropped, or typed into the name field.
settled "the comparison"
key alt+w
window '^Save As$' >/dev/null
typed "$JOB/repair.swp"
key Return
gone '^Save As$'
deadline=$((SECONDS + STEP_TIMEOUT))
until [ -s "$JOB/repair.swp" ]; do
  no_box "writing the repair file"
  [ $SECONDS -lt $deadline ] || fail "no repair file within $STEP_TIMEOUT s"
  sleep 0.2
done
shot 08-compare
key alt+l
gone '^Compare "Head to branch"'

say "A database row typed and not posted, then SIGTERM"
key alt+d ctrl+End Down
typed 3; key Tab; typed "Spare"
shot 09-before-sigterm
kill -TERM "$PID"
status=0
if ! timeout "$STEP_TIMEOUT" tail --pid="$PID" -f /dev/null; then
  grep -H "^Sig\|^ShdPnd" /proc/"$PID"/status /proc/"$PID"/task/*/status >"$JOB/sigterm.txt" 2>&1 || true
  ! command -v gdb >/dev/null ||
    timeout 60 gdb -p "$PID" -batch -ex "thread apply all bt 12" >>"$JOB/sigterm.txt" 2>&1 || true
  echo "signal state and threads: $JOB/sigterm.txt" >&2
  fail "the program did not end within $STEP_TIMEOUT s of SIGTERM"
fi
wait "$PID" || status=$?
PID=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"

say "Check the databases"
for db in "$SENDER" "$RECEIVER" "$CONFIG"; do
  # No attachment is left: the database can be shut down at once, and brought back.
  gfix -user "$ISC_USER" -password "$ISC_PASSWORD" -shut full -force 0 "$db" || fail "cannot shut down $db"
  gfix -user "$ISC_USER" -password "$ISC_PASSWORD" -online "$db"
done
rows() {
  sql "$1" <<'SQL' | sed '/^$/d'
set heading off;
select 'C', ID, NAME, CITY from CUSTOMERS order by ID;
select 'O', ID, CUSTOMER_ID, QTY, NOTE from ORDERS order by ID;
SQL
}
rows "$SENDER" | grep -v "too many for the branch" >"$JOB/sender.txt"
rows "$RECEIVER" >"$JOB/receiver.txt"
diff -u "$JOB/sender.txt" "$JOB/receiver.txt" ||
  fail "the receiver does not hold the sender's rows (all but order 101)"
failed=$(echo "select count(*) from DD_TMP_LOG where TABLE_NAME = 'ORDERS';" | sql "$RECEIVER" | tr -dc 0-9)
[ "$failed" = 1 ] || fail "the receiver's temporary log holds $failed operations, not the one failed order"
"$CLI" config show --config "$CONFIG" >"$JOB/config.txt"
grep -q "Spare" "$JOB/config.txt" || fail "the database row typed before SIGTERM was not kept"
grep -qi "CUSTOMER_ID.*CUSTOMERS.*ID" "$JOB/config.txt" || fail "the lookup of ORDERS.CUSTOMER_ID is not configured"
say "The desktop job went through; screenshots in $JOB/shots"
