#!/usr/bin/env bash
# Sets up this machine as the Firebird 3 server that several Velmora stations
# share: installs the server, sets the SYSDBA password, puts the station
# database under the server's data folder with the right owner, registers a
# short alias for it, creates the station user (rights on the station's tables
# only; SYSDBA stays on this server), starts the server (no systemd needed) and
# prints what to give each station.
#
#   VELMORA_SYSDBA_PASSWORD=... [VELMORA_STATION_PASSWORD=...] bash scripts/setup-server.sh \
#       [--listen ADDRESS] [--port N] [--alias NAME] [--station-user NAME] [DATABASE.fdb]
#
# DATABASE.fdb: an existing station database to move to the server (it is
# copied; the original is left as it was). Without it a new demo database is
# created. --listen: the address the server listens on (default: every
# address, so that other counters reach it; use 127.0.0.1 for one machine).
# --station-user: the stations' user (default VELMORA). Its password comes from
# VELMORA_STATION_PASSWORD; without it a new user gets a generated password,
# printed once, and an existing user keeps the one it has.
#
# Run again, it stops only the server it started itself (by its pid files) and
# leaves any other Firebird server of this machine alone.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
listen=""
port=3050
source_db=""
alias_name="sunvora"
station_user="VELMORA"
while [ $# -gt 0 ]; do
  case "$1" in
    --listen) listen="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --alias) alias_name="$2"; shift 2 ;;
    --station-user) station_user="$2"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    *) source_db="$1"; shift ;;
  esac
done
: "${VELMORA_SYSDBA_PASSWORD:?set VELMORA_SYSDBA_PASSWORD to the SYSDBA password the server shall have}"
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
# Names that go into configuration files and SQL: plain identifiers only.
[[ "$port" =~ ^[0-9]{1,5}$ ]] || { echo "--port: a number" >&2; exit 2; }
[[ "$alias_name" =~ ^[A-Za-z][A-Za-z0-9_]{0,15}$ ]] || { echo "--alias: letters, digits and _" >&2; exit 2; }
[[ "$station_user" =~ ^[A-Za-z][A-Za-z0-9_]{0,30}$ ]] || { echo "--station-user: letters, digits and _" >&2; exit 2; }
station_user="${station_user^^}"
[ "$station_user" != SYSDBA ] || { echo "--station-user: not SYSDBA, which stays on the server" >&2; exit 2; }
[[ "$listen" =~ ^[A-Za-z0-9.:_-]*$ ]] || { echo "--listen: an address" >&2; exit 2; }

# A database that a running station (or any program) has open is being
# written: a copy of it could be torn. Refused before anything is changed.
holders_of() { # the pids that hold file $1 open
  local want fd pid
  want="$(readlink -f "$1")"
  for fd in /proc/[0-9]*/fd/*; do
    if [ "$(readlink "$fd" 2>/dev/null)" = "$want" ]; then
      pid="${fd#/proc/}"
      echo "${pid%%/*}"
    fi
  done | sort -un | tr '\n' ' '
}
if [ -n "$source_db" ] && [ -f "$source_db" ]; then
  holders="$(holders_of "$source_db")"
  if [ -n "$holders" ]; then
    echo "$source_db is open (pids: ${holders% }): end the stations and programs using it, then run this again" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed'; then
  echo "firebird3.0-server shared/firebird/enabled boolean false" | debconf-set-selections || true
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends firebird3.0-server firebird3.0-utils
fi

conf=/etc/firebird/3.0/firebird.conf
aliases=/etc/firebird/3.0/databases.conf
datadir=/var/lib/firebird/3.0/data
security=/var/lib/firebird/3.0/system/security3.fdb
run_dir=/run/firebird3.0
guard_pid="$run_dir/velmora-fbguard.pid"   # the guard this script started
server_pid="$run_dir/velmora-server.pid"   # its server, written by the guard
watch_pid="$run_dir/velmora-fbwatch.pid"   # the watcher of that server's port
watcher=/usr/local/sbin/velmora-fbwatch
target="$datadir/${alias_name^}.fdb"
tool="${VELMORA_TOOL:-}"
if [ -z "$tool" ]; then
  for t in "$here/build/app/velmora-tool" "$(command -v velmora-tool || true)"; do
    [ -n "$t" ] && [ -x "$t" ] && { tool="$t"; break; }
  done
fi
# The system's Firebird configuration, never a private one from the caller's environment.
fb() { env -u FIREBIRD -u FIREBIRD_LOCK -u ISC_USER -u ISC_PASSWORD "$@"; }
check_host="${listen:-127.0.0.1}"
[ "$check_host" = 0.0.0.0 ] && check_host=127.0.0.1
listening() { (exec 3<>"/dev/tcp/$check_host/$port") 2>/dev/null; }

# The server must not hold the files while they are prepared. Only the server
# this script started is stopped, by its pid files.
ours_running() {
  [ -f "$guard_pid" ] && start-stop-daemon --status --pidfile "$guard_pid" --exec /usr/sbin/fbguard
}
stop_server() {
  if [ -f "$watch_pid" ]; then
    start-stop-daemon --stop --quiet --oknodo --pidfile "$watch_pid" --retry TERM/5/KILL/5 || true
    rm -f "$watch_pid"
  fi
  if [ -f "$guard_pid" ]; then
    start-stop-daemon --stop --quiet --oknodo --pidfile "$guard_pid" --exec /usr/sbin/fbguard --retry TERM/15/KILL/5 || true
    rm -f "$guard_pid"
  fi
  if [ -f "$server_pid" ]; then
    start-stop-daemon --stop --quiet --oknodo --pidfile "$server_pid" --exec /usr/sbin/firebird --retry TERM/15/KILL/5 || true
    rm -f "$server_pid"
  fi
}
# Starts the server in the background, as its own user, under its guard; the
# pid files say which server is ours. The guard starts the server again
# whenever it ends; the watcher ends a server that has stopped listening
# while its process lives on (a station user's refused nbackup request does
# that to Firebird 3.0.11), so that the guard starts it again too.
start_server() {
  install -d -o firebird -g firebird -m 0770 "$run_dir"
  rm -f "$server_pid"
  fb start-stop-daemon --start --quiet --background --make-pidfile --pidfile "$guard_pid" \
    --chuid firebird:firebird --exec /usr/sbin/fbguard -- -forever -pidfile "$server_pid"
  install -m 0755 "$here/scripts/fbwatch.sh" "$watcher"
  start-stop-daemon --start --quiet --background --make-pidfile --pidfile "$watch_pid" \
    --chuid firebird:firebird --startas /bin/bash -- "$watcher" "$check_host" "$port" "$server_pid"
}
was_running=""
if ours_running; then was_running=1; fi
stop_server
if listening; then
  echo "port $port on $check_host is taken by a program this script did not start" >&2
  echo "(another Firebird server? its pids: $(pgrep -d ' ' -x firebird || echo none)); stop it yourself or choose --port" >&2
  # Nothing was changed yet: the server this script had started runs on as it was.
  [ -z "$was_running" ] || start_server
  exit 1
fi

# Listening address and port.
set_conf() { # key value
  if grep -q -E "^[[:space:]]*$1[[:space:]]*=" "$conf"; then
    sed -i -E "s|^[[:space:]]*$1[[:space:]]*=.*|$1 = $2|" "$conf"
  else
    printf '%s = %s\n' "$1" "$2" >> "$conf"
  fi
}
if [ -n "$listen" ]; then set_conf RemoteBindAddress "$listen"; else sed -i -E '/^[[:space:]]*RemoteBindAddress[[:space:]]*=/d' "$conf"; fi
set_conf RemoteServicePort "$port"

# The users, in the security database. Passwords come from the environment (or
# are generated) and go on standard input, never on a command line.
sql_text() { printf '%s' "${1//\'/\'\'}"; }
security_sql() { runuser -u firebird -- env -u FIREBIRD -u FIREBIRD_LOCK -u ISC_USER -u ISC_PASSWORD isql-fb -q -user SYSDBA "$security"; }
existing="$(printf "set heading off;\nselect count(*) from sec\$users where sec\$user_name = '%s';\n" "$station_user" | security_sql | tr -d '[:space:]')"
[[ "$existing" =~ ^[0-9]+$ ]] || { echo "cannot read the users of $security: $existing" >&2; exit 1; }
station_password="${VELMORA_STATION_PASSWORD:-}"
generated=""
if [ -z "$station_password" ] && [ "$existing" = 0 ]; then
  station_password="$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c1-20)"
  generated=1
fi
{
  printf "create or alter user SYSDBA password '%s' using plugin Srp;\n" "$(sql_text "$VELMORA_SYSDBA_PASSWORD")"
  if [ -n "$station_password" ]; then
    printf "create or alter user %s password '%s' using plugin Srp;\n" "$station_user" "$(sql_text "$station_password")"
  fi
  printf "commit;\n"
} | security_sql >/dev/null

# The database: moved (copied) or created, owned by the server and by nobody else.
if [ -n "$source_db" ]; then
  [ -f "$source_db" ] || { echo "no such database: $source_db" >&2; exit 1; }
  if [ "$(readlink -f "$source_db")" != "$(readlink -f "$target")" ]; then
    [ -e "$target" ] && { echo "$target exists; move it away first" >&2; exit 1; }
    cp --preserve=timestamps "$source_db" "$target"
  fi
elif [ ! -e "$target" ]; then
  [ -n "$tool" ] || { echo "velmora-tool not found (build first or set VELMORA_TOOL)" >&2; exit 1; }
  "$tool" initdb "$target" --demo --operator "${VELMORA_DEMO_OPERATOR:-KASİYER}"
fi
chown firebird:firebird "$target"
chmod 600 "$target"

# A short alias: the station keeps the path in 25 characters.
sed -i -E "/^[[:space:]]*${alias_name}[[:space:]]*=/d" "$aliases"
printf '%s = %s\n' "$alias_name" "$target" >> "$aliases"

start_server
for _ in $(seq 100); do
  listening && break
  sleep 0.1
done
listening || { echo "the server did not start listening on port $port; see /var/log/firebird/" >&2; exit 1; }

host="$(hostname -f 2>/dev/null || hostname)"
[ -n "$listen" ] && [ "$listen" != "0.0.0.0" ] && host="$listen"
station_path="$host/$port:$alias_name"
[ "$port" = 3050 ] && station_path="$host:$alias_name"
local_path="$check_host/$port:$alias_name"

# The station user's rights: the station's tables (the counters' two included) and the weighing generator,
# nothing else. Then each station's working database, VERI.YOL, points at the server.
# An older database gets the counters' tables (KASA, KASA_TARTIM) here: the
# station user may not create tables.
{
  printf 'set term ^;\n'
  printf "execute block as begin\n"
  printf "  if (not exists (select 1 from rdb\$relations where rdb\$relation_name = 'KASA')) then\n"
  printf "    execute statement 'CREATE TABLE KASA (KASA VARCHAR(36) NOT NULL, MAKINE VARCHAR(100), JETON VARCHAR(32), ILK_TEMAS DATE, CONSTRAINT PK_KASA PRIMARY KEY (KASA))';\n"
  printf "  if (not exists (select 1 from rdb\$relations where rdb\$relation_name = 'KASA_TARTIM')) then\n"
  printf "    execute statement 'CREATE TABLE KASA_TARTIM (KASA VARCHAR(36) NOT NULL, SIRA INTEGER NOT NULL, KAY_IDN INTEGER NOT NULL, CONSTRAINT PK_KASA_TARTIM PRIMARY KEY (KASA, SIRA))';\n"
  printf "end^\n"
  printf 'set term ;^\n'
  printf 'commit;\n'
} | fb ISC_USER=SYSDBA ISC_PASSWORD="$VELMORA_SYSDBA_PASSWORD" isql-fb -q -bail "$local_path" >/dev/null
{
  for table in STOK GUNLUKSATIS TAKAS SIFRE VERI KASA KASA_TARTIM; do
    printf 'grant select, insert, update, delete on %s to %s;\n' "$table" "$station_user"
  done
  printf 'grant usage on generator GUNLUKSATIS_KAY_IDN_GEN to %s;\n' "$station_user"
  if [ ${#station_path} -le 25 ]; then
    printf "update VERI set YOL = '%s';\n" "$(sql_text "$station_path")"
  fi
  printf 'commit;\n'
} | fb ISC_USER=SYSDBA ISC_PASSWORD="$VELMORA_SYSDBA_PASSWORD" isql-fb -q -bail "$local_path" >/dev/null
[ ${#station_path} -le 25 ] || echo "note: '$station_path' is longer than 25 characters; set VERI.YOL on the login screen" >&2

echo "Firebird server running on port $port (pid $(cat "$server_pid" 2>/dev/null || echo '?')); the database is $target"
echo "Give each station this database path and user (SYSDBA stays on this server):"
echo "  database: $station_path"
echo "  user:     $station_user"
if [ -n "$generated" ]; then
  echo "  password: $station_password"
  echo "  (generated now and shown once; it is not stored anywhere else)"
elif [ -n "${VELMORA_STATION_PASSWORD:-}" ]; then
  echo "  password: the one in VELMORA_STATION_PASSWORD"
else
  echo "  password: unchanged (set VELMORA_STATION_PASSWORD to give it a new one)"
fi
