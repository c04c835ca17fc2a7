#!/usr/bin/env bash
# Sets up this machine as the Firebird 3 server that several Velmora stations
# share: installs the server, sets the SYSDBA password, puts the station
# database under the server's data folder with the right owner, registers a
# short alias for it, starts the server (no systemd needed) and prints the path
# to give each station.
#
#   VELMORA_SYSDBA_PASSWORD=...  bash scripts/setup-server.sh [--listen ADDRESS] [--port N] [DATABASE.fdb]
#
# DATABASE.fdb: an existing station database to move to the server (it is
# copied; the original is left as it was). Without it a new demo database is
# created. --listen: the address the server listens on (default: every
# address, so that other counters reach it; use 127.0.0.1 for one machine).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
listen=""
port=3050
source_db=""
alias_name="sunvora"
while [ $# -gt 0 ]; do
  case "$1" in
    --listen) listen="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --alias) alias_name="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) source_db="$1"; shift ;;
  esac
done
: "${VELMORA_SYSDBA_PASSWORD:?set VELMORA_SYSDBA_PASSWORD to the SYSDBA password the server shall have}"
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }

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
target="$datadir/${alias_name^}.fdb"
tool="${VELMORA_TOOL:-}"
if [ -z "$tool" ]; then
  for t in "$here/build/app/velmora-tool" "$(command -v velmora-tool || true)"; do
    [ -n "$t" ] && [ -x "$t" ] && { tool="$t"; break; }
  done
fi

# The server must not hold the files while they are prepared.
stop_server() {
  if pgrep -x firebird >/dev/null || pgrep -x fbguard >/dev/null; then
    pkill -x fbguard || true
    pkill -x firebird || true
    for _ in $(seq 50); do pgrep -x firebird >/dev/null || break; sleep 0.1; done
  fi
}
stop_server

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

# SYSDBA's password, read from the environment and sent on standard input,
# never on a command line.
pw="${VELMORA_SYSDBA_PASSWORD//\'/\'\'}"
runuser -u firebird -- env -u ISC_PASSWORD -u ISC_USER isql-fb -q -user SYSDBA "$security" >/dev/null <<SQL
create or alter user SYSDBA password '$pw' using plugin Srp;
commit;
SQL

# The database: moved (copied) or created, owned by the server.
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
chmod 660 "$target"

# A short alias: the station keeps the path in 25 characters.
sed -i -E "/^[[:space:]]*${alias_name}[[:space:]]*=/d" "$aliases"
printf '%s = %s\n' "$alias_name" "$target" >> "$aliases"

# Start the server in the background, as its own user.
runuser -u firebird -- setsid /usr/sbin/fbguard -daemon -forever >/dev/null 2>&1 || \
  runuser -u firebird -- setsid /usr/sbin/firebird >/dev/null 2>&1 &
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

host="$(hostname -f 2>/dev/null || hostname)"
[ -n "$listen" ] && [ "$listen" != "0.0.0.0" ] && host="$listen"
station_path="$host/$port:$alias_name"
[ "$port" = 3050 ] && station_path="$host:$alias_name"

# Each station's working database is VERI.YOL: point it at the server path.
if [ ${#station_path} -le 25 ]; then
  ISC_USER=SYSDBA ISC_PASSWORD="$VELMORA_SYSDBA_PASSWORD" isql-fb -q "$station_path" >/dev/null <<SQL || true
update VERI set YOL = '$station_path';
commit;
SQL
else
  echo "note: '$station_path' is longer than 25 characters; set VERI.YOL on the login screen" >&2
fi

echo "Firebird server running on port $port; the database is $target"
echo "Give each station this database path:"
echo "$station_path"
