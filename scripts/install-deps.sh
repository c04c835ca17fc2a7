#!/usr/bin/env bash
# Installs every Debian package Velmora needs to build, run and test.
# Idempotent and non-interactive; returns at once when everything is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake g++ make pkg-config clang
  # Qt 6 (and Qt's own texts in Turkish)
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins libgl-dev qt6-translations-l10n
  # zlib, which the spreadsheet library links against
  zlib1g-dev
  # Firebird 3 (embedded engine, client, server, tools)
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev firebird3.0-server
  # spreadsheet
  libxlsxwriter-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth socat poppler-utils zbar-tools unzip
  cups cups-bsd cups-client printer-driver-cups-pdf
  # benchmark anchors: libzint (EAN-13 encode + vector), xcb (cold start seen on Xvfb)
  libzint-dev libxcb1-dev
  # fonts (Liberation Sans is Arial's metric twin)
  fontconfig fonts-liberation fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# The server package asks for a SYSDBA password; never answer with a built-in one.
echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
