#!/usr/bin/env bash
# The durability floor with its full counts (the test suite runs the same
# tests with small ones): a station killed with kill -9 520 times on the
# embedded engine and 150 times on a loopback server, losing no weighing it
# reported stored; then 4 stations storing 3000 weighings each at once on a
# loopback server, every id unique and every row present; 4 counters with their
# journals on a loopback server killed 20 times and frozen 10 times past the
# answer limit, each counter killed with kill -9 50 times, every weighing
# reported stored or journaled on the server exactly once; and a desktop logging
# out under the station 20 rounds in each of the three orders, at the login
# window and on the main screen, the user's next program never kept waiting.
# Prints the figures.
#
#   bash scripts/durability-floor.sh [BUILD_DIR]     (default: build/)
#
# Counts can be changed with VELMORA_FLOOR_KILLS, VELMORA_FLOOR_SERVER_KILLS,
# VELMORA_FLOOR_STATIONS, VELMORA_FLOOR_WEIGHINGS, VELMORA_FLOOR_JOURNAL_COUNTERS,
# VELMORA_FLOOR_JOURNAL_SERVER_KILLS, VELMORA_FLOOR_JOURNAL_FREEZES,
# VELMORA_FLOOR_JOURNAL_COUNTER_KILLS (per counter) and VELMORA_LOGOUT_ROUNDS;
# VELMORA_FLOOR_SEED repeats a journal run. VELMORA_FLOOR_ONLY=journal runs the
# journal's floor alone. Takes a while (tens of
# minutes on a slow machine).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${VELMORA_BUILD_DIR:-$here/build}}"
tests="$build/tests/reliability"
for t in reliability_durability_test reliability_server_stations_test reliability_journal_floor_test; do
  [ -x "$tests/$t" ] || { echo "$tests/$t is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
export VELMORA_FLOOR_KILLS="${VELMORA_FLOOR_KILLS:-520}"
export VELMORA_FLOOR_SERVER_KILLS="${VELMORA_FLOOR_SERVER_KILLS:-150}"
export VELMORA_FLOOR_STATIONS="${VELMORA_FLOOR_STATIONS:-4}"
export VELMORA_FLOOR_WEIGHINGS="${VELMORA_FLOOR_WEIGHINGS:-3000}"
export VELMORA_LOGOUT_ROUNDS="${VELMORA_LOGOUT_ROUNDS:-20}"
export VELMORA_FLOOR_JOURNAL_COUNTERS="${VELMORA_FLOOR_JOURNAL_COUNTERS:-4}"
export VELMORA_FLOOR_JOURNAL_SERVER_KILLS="${VELMORA_FLOOR_JOURNAL_SERVER_KILLS:-20}"
export VELMORA_FLOOR_JOURNAL_FREEZES="${VELMORA_FLOOR_JOURNAL_FREEZES:-10}"
export VELMORA_FLOOR_JOURNAL_COUNTER_KILLS="${VELMORA_FLOOR_JOURNAL_COUNTER_KILLS:-50}"
only="${VELMORA_FLOOR_ONLY:-}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
if [ "$only" != journal ]; then
  "$tests/reliability_durability_test" --gtest_filter='Durability.RepeatedKills*' >"$log" 2>&1 || status=1
  grep -E '^durability|FAILED|Failure' "$log" || true
  [ "$status" -eq 0 ] || tail -n 40 "$log" >&2
  "$tests/reliability_server_stations_test" --gtest_filter='ServerStations.CountersStoreAtOnce*' >"$log" 2>&1 || status=1
  grep -E 'stations on the loopback server|FAILED|Failure' "$log" || true
  [ "$status" -eq 0 ] || tail -n 40 "$log" >&2
fi
"$tests/reliability_journal_floor_test" >"$log" 2>&1 || status=1
grep -E '^journal floor|FAILED|Failure' "$log" || true
[ "$status" -eq 0 ] || tail -n 40 "$log" >&2
if [ "$only" != journal ] && [ -x "$tests/reliability_logout_test" ]; then
  "$tests/reliability_logout_test" >"$log" 2>&1 || status=1
  grep -E '^logout|FAILED|Failure' "$log" || true
  [ "$status" -eq 0 ] || tail -n 40 "$log" >&2
fi
if [ "$status" -eq 0 ]; then echo "durability floor held"; else echo "durability floor NOT held" >&2; fi
exit "$status"
