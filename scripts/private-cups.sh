# A CUPS scheduler of our own, for the end-to-end print test and the
# benchmarks: a private configuration, spool, logs and socket in one folder,
# nothing of the machine's own CUPS. Source this file, then
#
#   start_private_cups DIR [EXTRA_CUPSD_CONF_LINES]
#
# It sets cupsd_pid and exports CUPS_SERVER, and returns 0 once the scheduler
# answers; 2 when cupsd is not installed, 3 when it could not start here,
# 1 when it started but did not answer. stop_private_cups ends it (DIR stays
# the caller's to remove).
start_private_cups() {
  local dir=$1 extra=${2:-} cupsd
  cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
  [ -x "$cupsd" ] || return 2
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
$extra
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
  "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
  cupsd_pid=$!
  export CUPS_SERVER=$dir/cups.sock
  for _ in $(seq 1 100); do
    lpstat -r >/dev/null 2>&1 && return 0
    if ! kill -0 "$cupsd_pid" 2>/dev/null; then
      cupsd_pid=
      return 3
    fi
    sleep 0.1
  done
  lpstat -r >/dev/null 2>&1 || return 1
}

stop_private_cups() {
  if [ -n "${cupsd_pid:-}" ]; then
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
    cupsd_pid=
  fi
}
