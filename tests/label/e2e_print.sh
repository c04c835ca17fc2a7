#!/bin/bash
# Runs the end-to-end print test against a CUPS scheduler of its own: a private
# configuration, spool and socket in a temporary folder, one queue that turns
# the station's job into a PDF file through the CUPS filter chain (pdftopdf).
# Usage: e2e_print.sh TEST_BINARY
# Exits 77 (skipped) when cupsd cannot be started here.
set -u
test_binary=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/velmora-cups.XXXXXX)
cupsd_pid=
cleanup() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null
        wait "$cupsd_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{state,cache,spool,log,out}
mkdir -m 1777 "$dir/tmp"
chmod 0755 "$dir"
chmod 0777 "$dir/out"
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
CONF

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
if [ ! -x "$cupsd" ]; then
    echo "cupsd is not installed: end-to-end print test skipped"
    exit 77
fi
"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER=$dir/cups.sock
for _ in $(seq 1 100); do
    lpstat -r >/dev/null 2>&1 && break
    if ! kill -0 "$cupsd_pid" 2>/dev/null; then
        echo "cupsd could not start here (see above): end-to-end print test skipped"
        cupsd_pid=
        exit 77
    fi
    sleep 0.1
done
if ! lpstat -r >/dev/null 2>&1; then
    echo "cupsd did not answer: end-to-end print test skipped"
    exit 77
fi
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
