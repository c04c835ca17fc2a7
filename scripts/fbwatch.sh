#!/usr/bin/env bash
# Watches a Firebird server that fbguard keeps running: a server that no
# longer accepts connections while its process lives on (Firebird 3.0.11 does
# this after a refused nbackup service request from a user without the right)
# is killed, so that `fbguard -forever` starts it again. setup-server.sh
# installs it as /usr/local/sbin/velmora-fbwatch and starts it beside the guard.
#
#   velmora-fbwatch HOST PORT SERVER_PIDFILE [SERVER_PROGRAM]
#
# Three failed connection attempts a second apart kill the server whose pid the
# guard wrote to SERVER_PIDFILE (only when that pid runs SERVER_PROGRAM,
# /usr/sbin/firebird by default). A connection to a listening port is made by
# the system even while the server is busy, so only a server that stopped
# listening fails it.
set -u
host="$1" port="$2" pidfile="$3" program="${4:-/usr/sbin/firebird}"
misses=0
while sleep 1; do
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  if ! [[ "$pid" =~ ^[0-9]+$ ]] || [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$program" ]; then
    misses=0 # no server of the guard's right now: it is being started again
    continue
  fi
  if timeout 2 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null; then
    misses=0
    continue
  fi
  misses=$((misses + 1))
  if [ "$misses" -ge 3 ]; then
    echo "velmora-fbwatch: the server (pid $pid) stopped accepting connections on $host:$port; ended for the guard to start it again" >&2
    kill -KILL "$pid" 2>/dev/null || true
    misses=0
  fi
done
