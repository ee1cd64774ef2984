#!/usr/bin/env bash
# Starts a Firebird 3 server of its own for the benchmarks: in a folder of its own (its
# configuration, security database, lock files and log), listening on 127.0.0.1 at a port
# of its own, with SYSDBA's password set in its own security database; it touches no
# other server's files. Prints the shell lines that name it (QUILLON_BENCH_SERVER, ISC_USER,
# ISC_PASSWORD, QUILLON_BENCH_SERVER_PID).
#   bench/private-server.sh start DIR [PORT]   (default port 30655)
#   bench/private-server.sh stop DIR
set -euo pipefail
ACTION=$1 DIR=$2 PORT=${3:-30655}
FB_LIB=${FB_LIB:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
SERVER=${FB_SERVER:-/usr/sbin/firebird}
PASSWORD=${QUILLON_BENCH_PASSWORD:-masterkey}
if [ "$ACTION" = stop ]; then
  if [ -f "$DIR/server.pid" ]; then
    PID=$(cat "$DIR/server.pid")
    kill "$PID" 2>/dev/null || true
    for _ in $(seq 25); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$PID" 2>/dev/null || true  # it did not stop on its own
    rm -f "$DIR/server.pid"
  fi
  exit 0
fi
mkdir -p "$DIR/lock"
DIR=$(cd "$DIR" && pwd)
for f in plugins UDF firebird.msg plugins.conf fbtrace.conf; do ln -sfn "$FB_LIB/$f" "$DIR/$f"; done
# The character sets: a folder of its own (the server refuses them through a linked folder).
rm -rf "$DIR/intl" && mkdir "$DIR/intl" && cp -L "$FB_LIB"/intl/* "$DIR/intl/"
: > "$DIR/databases.conf"
cat > "$DIR/firebird.conf" <<CONF
RemoteServicePort = $PORT
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $DIR/security3.fdb
ServerMode = Super
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
CONF
export FIREBIRD=$DIR FIREBIRD_LOCK=$DIR/lock
if [ ! -f "$DIR/security3.fdb" ]; then
  # Embedded, through this folder's configuration: the security database and SYSDBA in it.
  echo "create database '$DIR/security3.fdb'; commit;" | isql-fb -q -user SYSDBA >/dev/null
  echo "create or alter user SYSDBA password '$PASSWORD' using plugin Srp; commit;" |
    isql-fb -q -user SYSDBA "$DIR/security3.fdb" >/dev/null
fi
"$SERVER" > "$DIR/server.out" 2>&1 &
echo $! > "$DIR/server.pid"
for _ in $(seq 50); do
  if echo "select 1 from rdb\$database;" | FIREBIRD= FIREBIRD_LOCK= ISC_USER=SYSDBA ISC_PASSWORD=$PASSWORD \
       isql-fb -q "127.0.0.1/$PORT:$DIR/security3.fdb" >/dev/null 2>&1; then
    echo "QUILLON_BENCH_SERVER=127.0.0.1/$PORT ISC_USER=SYSDBA ISC_PASSWORD=$PASSWORD QUILLON_BENCH_SERVER_PID=$(cat "$DIR/server.pid")"
    exit 0
  fi
  sleep 0.2
done
echo "private-server.sh: the server did not start; see $DIR/server.out and $DIR/firebird.log" >&2
exit 1
