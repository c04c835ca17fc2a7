#!/usr/bin/env bash
# Installs what is needed, builds Velmora and starts the station.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${VELMORA_BUILD_DIR:-$here/build}"
exec "$build/app/velmora" --version "$@"
