#!/usr/bin/env bash
# Tries the README's two commands as a new shop would, on a pristine Debian 12
# root: a minimal debootstrap (nothing else installed), the repository's
# committed HEAD cloned into it, then the two commands exactly as the README
# writes them, run as root in the root's home folder:
#   - the test command, to completion; it must succeed;
#   - the run command, for VELMORA_FRESH_RUN_SECONDS (default 240) seconds; it
#     must still be running then, with the demo shop's database created and the
#     station process alive. A run command that ends before that has failed.
#
#   bash scripts/check-fresh.sh [ROOT_FOLDER]    (as root; downloads Debian packages)
#
# ROOT_FOLDER (default build/fresh-root) is made anew at every run. The only
# packages added to the pristine root by this script are git and
# ca-certificates, which a plain Debian user needs to fetch the repository;
# everything else must come from the README's commands themselves.
# VELMORA_FRESH_CPUS (for example 0-3) keeps the root's work on those processors.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="$(realpath -m "${1:-$here/build/fresh-root}")"
run_seconds="${VELMORA_FRESH_RUN_SECONDS:-240}"
cpus="${VELMORA_FRESH_CPUS:-}"

say() { printf 'check-fresh: %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
case "$root" in
  / | /usr | /usr/* | /etc | /etc/* | /home | /root) echo "check-fresh: refusing root folder $root" >&2; exit 2 ;;
esac
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null

# What the pseudo-terminal, display and database tests need inside the root.
mounts=(proc sys dev dev/pts dev/shm)
run_pid=
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "$root/${mounts[$i]}" 2>/dev/null; then
      umount "$root/${mounts[$i]}" 2>/dev/null || umount -l "$root/${mounts[$i]}" 2>/dev/null || true
    fi
  done
}
# Processes this script started inside the root: the run command's group and
# whatever they or the package scripts left running there (a print scheduler,
# a database server), found by their root folder.
stop_root_processes() {
  if [ -n "$run_pid" ]; then
    kill -TERM -- "-$run_pid" 2>/dev/null || true
    sleep 2
    kill -KILL -- "-$run_pid" 2>/dev/null || true
    run_pid=
  fi
  local p pid
  for p in /proc/[0-9]*; do
    pid="${p#/proc/}"
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then
      kill -TERM "$pid" 2>/dev/null || true
    fi
  done
  sleep 1
  for p in /proc/[0-9]*; do
    pid="${p#/proc/}"
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}
cleanup() {
  stop_root_processes
  unmount_all
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# 1. A pristine Debian 12 root.
cleanup
rm -rf "$root"
mkdir -p "$root"
say "making a pristine Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" >"$root.debootstrap.log" 2>&1 || {
  tail -n 20 "$root.debootstrap.log" >&2
  exit 1
}
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

# Runs a command in the root as a new root login would have it: a clean
# environment, the home folder, no display.
in_root() {
  local prefix=()
  [ -n "$cpus" ] && prefix=(taskset -c "$cpus")
  "${prefix[@]}" chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

# 2. The repository as a user fetches it: git in the root, the committed HEAD.
say "fetching the repository (git, ca-certificates) into the root"
in_root 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null'
git -C "$here" bundle create "$root/tmp/velmora.bundle" HEAD >/dev/null 2>&1
in_root 'git -c advice.detachedHead=false clone -q /tmp/velmora.bundle /root/velmora && rm /tmp/velmora.bundle'
say "cloned $(git -C "$here" rev-parse --short HEAD)"

# 3. The README's two commands, read from the cloned README.
readme="$root/root/velmora/README.md"
commands="$(awk '/^```sh$/ {inblock=1; next} /^```$/ {if (inblock) exit} inblock' "$readme" | sed 's/[[:space:]]*#.*$//' | sed '/^[[:space:]]*$/d')"
run_cmd="$(printf '%s\n' "$commands" | grep -E 'scripts/run\.sh' | head -n 1)"
test_cmd="$(printf '%s\n' "$commands" | grep -E 'scripts/test\.sh' | head -n 1)"
if [ -z "$run_cmd" ] || [ -z "$test_cmd" ]; then
  echo "check-fresh: the README's first sh block does not name the run and test commands" >&2
  exit 1
fi

say "test command: $test_cmd"
test_status=0
in_root "cd /root/velmora && $test_cmd" >"$root.test.log" 2>&1 || test_status=$?
tail -n 15 "$root.test.log"
if [ "$test_status" -ne 0 ]; then
  say "FAILED: '$test_cmd' exited with $test_status (log: $root.test.log)"
  exit 1
fi

say "run command: $run_cmd (for $run_seconds s)"
database="$root/root/.local/share/velmora/Sunvora.fdb"
rm -f "$database"
prefix=()
[ -n "$cpus" ] && prefix=(taskset -c "$cpus")
setsid "${prefix[@]}" chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "cd /root/velmora && $run_cmd" \
  </dev/null >"$root.run.log" 2>&1 &
run_pid=$!
deadline=$((SECONDS + run_seconds))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$run_pid" 2>/dev/null; do
  sleep 2
done
if ! kill -0 "$run_pid" 2>/dev/null; then
  wait "$run_pid" && run_status=0 || run_status=$?
  run_pid=
  tail -n 20 "$root.run.log"
  say "FAILED: '$run_cmd' ended after less than $run_seconds s with status $run_status (log: $root.run.log)"
  exit 1
fi
station=""
for p in /proc/[0-9]*; do
  [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
  exe="$(readlink "$p/exe" 2>/dev/null || true)"
  if [ "$exe" = "/root/velmora/build/app/velmora" ] || [ "$exe" = "$root/root/velmora/build/app/velmora" ]; then
    station="${p#/proc/}"
  fi
done
tail -n 20 "$root.run.log"
if [ ! -s "$database" ]; then
  say "FAILED: the demo shop's database $database was not created"
  exit 1
fi
if [ -z "$station" ]; then
  say "FAILED: '$run_cmd' is running but the station process is not"
  exit 1
fi
say "PASSED: '$test_cmd' succeeded; '$run_cmd' made the demo shop and the station (pid $station) was running after $run_seconds s"
