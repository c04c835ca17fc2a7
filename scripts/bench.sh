#!/usr/bin/env bash
# Runs the side-by-side benchmarks (the station against its anchors) and prints
# their table: one line per measure with the station's median, the anchor's,
# the ratio and the goal.
#
#   bash scripts/bench.sh [--runs N] [--only barcode|label|layout|cups|reports|startup|scale|journal]...
#
# Builds the benchmarks into $VELMORA_BUILD_DIR (default build/) first. The
# CUPS row prints through a scheduler of its own (a private configuration and
# socket in a temporary folder, one queue that writes PDF through the CUPS
# filter chain); it is left out when cupsd cannot start here. The cold start
# row needs Xvfb. Each program's full output stays in the log folder printed at
# the end.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$here/build}"
runs=1
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
wanted() {
  [ ${#only[@]} -eq 0 ] && return 0
  local o
  for o in "${only[@]}"; do [ "$o" = "$1" ] && return 0; done
  return 1
}

jobs="${VELMORA_BENCH_JOBS:-4}"
cmake -S "$here" -B "$build" >/dev/null || exit 1
cmake --build "$build" -j"$jobs" --target barcode_bench label_bench layout_bench reports_bench scale_bench startup_bench store_bench >/dev/null || {
  echo "build failed" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d /tmp/velmora-bench.XXXXXX)

# ---- a private CUPS scheduler with one queue
. "$here/scripts/private-cups.sh"
cupsdir=
cupsd_pid=
stop_cups() {
  stop_private_cups
  [ -n "$cupsdir" ] && rm -rf "$cupsdir"
}
trap stop_cups EXIT
# Print jobs are files: Qt's CUPS engine writes each one to the temporary
# folder and the scheduler spools it. On a disk the file system's handling of
# one side's 100 pages slows the side timed after it, so both go to memory
# where /dev/shm is there (the label benchmark keeps its PDF files there too).
memtmp=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && memtmp=/dev/shm
start_cups() {
  cupsdir=$(mktemp -d "$memtmp/velmora-bench-cups.XXXXXX")
  start_private_cups "$cupsdir" "MaxJobs 0
PreserveJobHistory No" || return 1
  lpadmin -p velmora-bench -E -v "file:///dev/null" -P "$here/tests/label/label-pdf.ppd" || return 1
  mkdir -m 700 "$cupsdir/runtime" # Qt's runtime folder for the run, gone with the scheduler's
}

run() { # name, program, args...
  local name=$1; shift
  echo "== $name" >&2
  "$@" >"$logs/$name.log" 2>&1
  local rc=$?
  [ $rc -eq 0 ] || echo "   $name exited with $rc (see $logs/$name.log)" >&2
  grep 'ERROR OCCURRED' "$logs/$name.log" | sed 's/^/   /' >&2
  grep '^ratio |' "$logs/$name.log" >>"$logs/table.txt"
}

: >"$logs/table.txt"
for r in $(seq 1 "$runs"); do
  [ "$runs" -gt 1 ] && echo "== run $r of $runs" >&2
  wanted barcode && run "barcode-$r" "$build/bench/barcode/barcode_bench" --benchmark_filter=VsZint
  wanted label && run "label-$r" "$build/bench/label/label_bench"
  # The layout window's goal is set for a 2-core machine: it runs on two cores.
  if wanted layout; then
    pin=(); command -v taskset >/dev/null && pin=(taskset -c 0,1)
    run "layout-$r" "${pin[@]}" "$build/bench/label/layout_bench"
  fi
  if wanted cups; then
    if [ -n "$cupsd_pid" ] || start_cups; then
      TMPDIR=$memtmp XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$cupsdir/runtime} VELMORA_BENCH_PRINTER=velmora-bench \
        run "cups-$r" "$build/bench/label/label_bench" --benchmark_filter='F8VsBareLoop/100'
    else
      echo "   cupsd could not start here: the CUPS row is left out" >&2
    fi
  fi
  wanted reports && run "reports-$r" "$build/bench/reports/reports_bench"
  wanted startup && run "startup-$r" "$build/bench/shell/startup_bench"
  wanted scale && run "scale-$r" "$build/bench/scale/scale_bench" --benchmark_filter=Goal
  wanted journal && run "journal-$r" "$build/bench/store/store_bench" --benchmark_filter=SendJournal
  wanted journal && run "f8-offline-$r" "$build/bench/label/label_bench" --benchmark_filter=F8OfflineVsOnline
done

echo
echo "measure | station | anchor | ratio | goal"
echo "---|---|---|---|---"
sed -e 's/^ratio | //' -e 's/ours //' -e 's/anchor //' -e 's/ratio //' -e 's/goal //' "$logs/table.txt"
echo
echo "logs: $logs"
