#!/bin/bash
# Runs the end-to-end print test against a CUPS scheduler of its own
# (scripts/private-cups.sh), with one queue that turns the station's job into
# a PDF file through the CUPS filter chain (pdftopdf).
# Usage: e2e_print.sh TEST_BINARY
# Exits 77 (skipped) when cupsd cannot be started here.
set -u
test_binary=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/private-cups.sh"
dir=$(mktemp -d /tmp/velmora-cups.XXXXXX)
cupsd_pid=
cleanup() {
    stop_private_cups
    rm -rf "$dir"
}
trap cleanup EXIT

start_private_cups "$dir"
case $? in
    0) ;;
    2) echo "cupsd is not installed: end-to-end print test skipped"; exit 77 ;;
    3) echo "cupsd could not start here (see above): end-to-end print test skipped"; exit 77 ;;
    *) echo "cupsd did not answer: end-to-end print test skipped"; exit 77 ;;
esac
if ! lpadmin -p velmora-label -E -v "file://$dir/out/label.pdf" -P "$here/label-pdf.ppd" 2>"$dir/lpadmin.err"; then
    cat "$dir/lpadmin.err"
    exit 1
fi

VELMORA_E2E_PRINTER=velmora-label VELMORA_E2E_OUTPUT="$dir/out/label.pdf" "$test_binary"
status=$?
if [ $status -ne 0 ]; then
    echo "--- cupsd error log"
    grep -v '^W' "$dir/log/error_log" | tail -20
fi
exit $status
