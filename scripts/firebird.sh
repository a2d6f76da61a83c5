#!/usr/bin/env bash
# Configures and starts (or stops) the local Firebird 3.0 SuperServer on 127.0.0.1:$FB_PORT,
# without systemd and without prompts. Idempotent. Run as root.
# It binds the server to 127.0.0.1 and resets SYSDBA's password: for a development or demo machine
# only. It touches only a server that these scripts installed (the marker file below) unless
# FB_RECONFIGURE=1 says to take one over.
# Usage: scripts/firebird.sh [start|stop|claim]   (claim: mark the installed server as ours)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/settings.env"
PW="$FB_PASSWORD"; PORT="$FB_PORT"
CONF=/etc/firebird/3.0/firebird.conf; RUN=/run/firebird3.0
MARKER=/etc/firebird/3.0/srvveltoifood-dev-server   # "claim", run by install-deps.sh when it installs the server
log() { echo "[firebird] $*" >&2; }
die() { log "ERROR: $*"; tail -n 20 /var/log/firebird/firebird3.0.log >&2 || true; exit 1; }
[ "$(id -u)" = 0 ] || die "run as root"

set_conf() {    # "Key = Value" in firebird.conf; status 0 = file changed
  grep -qE "^\s*$1\s*=\s*$2\s*$" $CONF && return 1
  sed -i -E "/^\s*$1\s*=/d" $CONF; echo "$1 = $2" >> $CONF
}
fbpid() {       # live (non-zombie) process of user firebird named $1
  local d st
  for d in /proc/[0-9]*; do
    [ "$(cat $d/comm 2>/dev/null)" = "$1" ] && [ "$(stat -c %U $d 2>/dev/null)" = firebird ] || continue
    read -r _ _ st _ 2>/dev/null < $d/stat && [ "$st" != Z ] && { echo ${d#/proc/}; return 0; }
  done
  return 0
}
auth_ok() {
  ISC_USER=SYSDBA ISC_PASSWORD="$PW" fbsvcmgr "localhost/$PORT:service_mgr" info_server_version >/dev/null 2>&1
}
stop_server() {
  local g s; g=$(fbpid fbguard); s=$(fbpid firebird)
  [ -n "$g$s" ] || return 0
  log "stopping fbguard=${g:-none} firebird=${s:-none}"
  kill "${g:-$s}" 2>/dev/null || true             # the guardian stops its server
  for _ in $(seq 75); do [ -n "$(fbpid firebird)" ] || return 0; sleep 0.2; done
  s=$(fbpid firebird); [ -z "$s" ] || kill -9 "$s" 2>/dev/null || true
}
start_server() {
  install -d -o firebird -g firebird -m 0770 $RUN /tmp/firebird
  install -d -o firebird -g firebird -m 0770 "$FB_DATA_DIR"
  chown -R firebird:firebird /var/lib/firebird/3.0 /tmp/firebird   # lock files left by root tools
  log "setting SYSDBA password (embedded access to security3.fdb, server stopped)"
  printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "${PW//\'/\'\'}" |
    runuser -u firebird -- isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb ||
    die "password reset failed"
  (umask 077; printf 'ISC_USER=sysdba\nISC_PASSWORD="%s"\n' "$PW" > /etc/firebird/3.0/SYSDBA.password)
  log "starting fbguard"
  # In a UTF-8 locale, as systemd starts it on an installed system: the server converts database
  # paths from UTF-8 to its own character set, and in the bare "C" locale any accent fails.
  runuser -u firebird -- env LANG=C.UTF-8 /usr/sbin/fbguard -daemon -forever -pidfile $RUN/firebird.pid
  for _ in $(seq 120); do auth_ok && return 0; sleep 0.25; done
  die "server not ready on 127.0.0.1:$PORT"
}

set_up_by_us() {
  [ -f $MARKER ] && return 0
  # Set up by an earlier version of this script, before the marker existed: its two settings are
  # the file's last lines. A store's server binds to its network, never to 127.0.0.1 alone.
  [ "$(tail -n 2 $CONF 2>/dev/null)" = "$(printf 'RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s' "$PORT")" ]
}
guard() {
  set_up_by_us && return 0
  [ "${FB_RECONFIGURE:-0}" = 1 ] ||
    { log "ERROR: this Firebird server was not set up by these scripts (no $MARKER); it may be a store's \
ERP server, and this script would bind it to 127.0.0.1 and reset SYSDBA's password. On a development \
machine, run it once with FB_RECONFIGURE=1 to take the server over."; exit 1; }
  log "taking over the local server (FB_RECONFIGURE=1)"
}
write_marker() {
  [ -f $MARKER ] || printf '%s\n' "Firebird server set up by srvveltoifood's scripts for development and tests:" \
    "scripts/firebird.sh binds it to 127.0.0.1 and resets SYSDBA's password." > $MARKER
}

case "${1:-start}" in
  claim) write_marker; exit 0 ;;
  stop) [ -n "$(fbpid fbguard)$(fbpid firebird)" ] || exit 0; guard; stop_server; exit 0 ;;
  start) ;;
  *) echo "usage: $0 [start|stop|claim]" >&2; exit 2 ;;
esac
"$here/install-deps.sh"
guard
write_marker
changed=0
set_conf RemoteBindAddress 127.0.0.1 && changed=1
set_conf RemoteServicePort "$PORT" && changed=1
if [ $changed = 0 ] && auth_ok; then
  log "already running, SYSDBA password ok"
else
  stop_server
  (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && die "port $PORT busy (not our server)"
  start_server
fi
install -d -o firebird -g firebird -m 0770 "$FB_DATA_DIR"
log "ready: fbguard=$(fbpid fbguard) firebird=$(fbpid firebird)"
