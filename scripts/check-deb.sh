#!/usr/bin/env bash
# Builds the Debian package and checks it on a fresh Debian 12 root made with
# debootstrap: apt-get installs the package with everything it depends on, then
# the station's commands run there with no other step.
#
#   bash scripts/check-deb.sh [ROOT_FOLDER]      (as root; downloads Debian packages)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="${1:-$here/build/debian-root}"
build="${VELMORA_BUILD_DIR:-$here/build}"

bash "$here/scripts/install-deps.sh"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
bash "$here/scripts/build.sh"
(cd "$build" && rm -f velmora_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/velmora_*.deb | head -n 1)"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
cp "$deb" "$root/tmp/velmora.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT

chroot "$root" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq /tmp/velmora.deb >/dev/null
  id kasa >/dev/null 2>&1 || useradd -m kasa
  su kasa -c "
    set -e
    cd ~
    rm -f demo.fdb demo.fbk geri.fdb
    VELMORA_DEMO_PASSWORD=deneme velmora-tool initdb ~/demo.fdb --demo
    test \"\$(stat -c %a demo.fdb)\" = 600
    velmora-tool backup --db ~/demo.fdb ~/demo.fbk
    velmora-tool restore ~/demo.fbk --db ~/geri.fdb
    velmora --help >/dev/null
    velmora-single --version
    velmora-tool --help >/dev/null
    test -f /usr/share/applications/velmora.desktop
    man -w velmora >/dev/null 2>&1 || test -f /usr/share/man/man1/velmora.1
  "
'
echo "check-deb: $(basename "$deb") installs and runs on a fresh Debian 12 root"
