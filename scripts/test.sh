#!/usr/bin/env bash
# Installs what is needed, builds Velmora and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${VELMORA_BUILD_DIR:-$here/build}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee ctest-output.log || status=$?

# The reliability suite's figures (weighings per second, time to recover).
if [ -f Testing/Temporary/LastTest.log ]; then
  echo "Reliability figures:"
  grep -E '^(durability|two stations|time to recover|scale|signals|server |disk full|unanswered commit)' \
    Testing/Temporary/LastTest.log | sed 's/^/  /' || true
  # Shared database, backup, dates, paths and file rights.
  grep -E '^(backup beside|skipped midnight|working database|private files)' Testing/Temporary/LastTest.log | sed 's/^/  /' || true
fi
# ctest's own summary stays the last line.
grep -E '^[0-9]+% tests passed' ctest-output.log | tail -n 1 || true
exit "$status"
