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

# The first start of the menu entry's program for a new user without a
# database, driven by scripted dialogs (the question, the first operator's name
# and password twice), then the login typed into the real login window.
cat > "$root/tmp/first-start.sh" <<'SCRIPT'
set -e
cd ~
printf 'evet\nkasa\nDeneme12\nDeneme12\n' > ~/answers
VELMORA_DIALOGS=stderr VELMORA_DIALOG_ANSWERS="$HOME/answers" velmora-single 2>"$HOME/first-start.log" &
station=$!
trap 'kill $station 2>/dev/null || true' EXIT
login=
for i in $(seq 120); do
  login=$(xdotool search --onlyvisible --pid "$station" 2>/dev/null | head -n 1 || true)
  [ -n "$login" ] && break
  sleep 0.5
done
if [ -z "$login" ]; then echo "first start: no login window"; cat ~/first-start.log; exit 1; fi
grep -q 'oluşturulsun mu? \[Evet\]' ~/first-start.log
test -s ~/.local/share/velmora/Sunvora.fdb
xdotool windowfocus --sync "$login"
xdotool type --delay 50 Deneme12
xdotool key Return
for i in $(seq 60); do
  if xdotool search --onlyvisible --name 'Barkod  Yaz' >/dev/null 2>&1; then
    echo "first start: database made, operator kasa logged in"
    exit 0
  fi
  sleep 0.5
done
echo "first start: the main screen did not open after the login"
cat ~/first-start.log
exit 1
SCRIPT
chmod 755 "$root/tmp/first-start.sh"

chroot "$root" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq /tmp/velmora.deb >/dev/null
  id kasa >/dev/null 2>&1 || useradd -m kasa
  su kasa -c "
    set -e
    cd ~
    rm -rf demo.fdb demo.fbk geri.fdb .config/velmora .local/share/velmora first-label.png
    VELMORA_DEMO_PASSWORD=deneme velmora-tool initdb ~/demo.fdb --demo
    test \"\$(stat -c %a demo.fdb)\" = 600
    velmora-tool backup --db ~/demo.fdb ~/demo.fbk
    velmora-tool restore ~/demo.fbk --db ~/geri.fdb
    velmora --help >/dev/null
    velmora-single --version
    velmora-tool --help >/dev/null
    test -f /usr/share/applications/velmora.desktop
    test -f /usr/share/doc/velmora/README.Debian
    man -w velmora >/dev/null 2>&1 || test -f /usr/share/man/man1/velmora.1
    velmora-tool label --db ~/demo.fdb --barcode 00001 --grams 1250 --out ~/first-label.png >/dev/null
    test -f ~/.config/velmora/Settings.ini
    test ! -e /usr/bin/Settings.ini
  "
  # Tools of this check only, installed after the package showed that its own
  # dependencies are enough: a virtual display, a keyboard, a barcode decoder.
  apt-get install -y -qq --no-install-recommends xvfb xauth xdotool zbar-tools >/dev/null
  su kasa -c "zbarimg -q --raw ~/first-label.png | grep -qx 2700001012504"
  su kasa -c "rm -rf ~/.local/share/velmora && xvfb-run -a -n $((300 + RANDOM % 400)) -s \"-screen 0 1280x1024x24\" bash /tmp/first-start.sh"
'
echo "check-deb: $(basename "$deb") installs and runs on a fresh Debian 12 root; its first start makes the database and logs in"
