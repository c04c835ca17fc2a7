#!/usr/bin/env bash
# Installs what is needed, builds Velmora and starts the station on the
# embedded demo database (created on first use; its operator's password is
# shown once, or taken from VELMORA_DEMO_PASSWORD).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${VELMORA_BUILD_DIR:-$here/build}"

data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora"
db="$data/Sunvora.fdb"
if [ ! -f "$db" ]; then
  mkdir -p "$data"
  echo "Creating the demo shop database $db"
  "$build/app/velmora-tool" initdb "$db" --demo --operator "${VELMORA_DEMO_OPERATOR:-KASİYER}"
fi

# The working database is named relative to the database's folder.
cd "$data"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting the station on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/velmora" --database "$db" "$@"
fi
exec "$build/app/velmora" --database "$db" "$@"
