#!/usr/bin/env bash
# A second, throw-away Firebird server for the tests: Firebird 4.0 from Debian 13 (trixie), which
# Debian 12 does not package, in a minimal trixie root made here with debootstrap (once; cached in
# $FB4_ROOT). It runs in a network namespace of its own, on 127.0.0.1:3050 there: the service's
# port is fixed at 3050, so its tests reach this server only from inside that namespace ("run"),
# and the host's own server on 127.0.0.1:3050 is left alone. No systemd: the guardian starts in
# new mount and network namespaces (the root's /dev and /proc live and die with them) and is
# stopped by the process ids whose root is $FB4_ROOT. SYSDBA's password is $FB_PASSWORD.
# The tests reach it with Debian 12's Firebird 3.0 client library: Srp256 logins and Arc4 wire
# encryption, which both versions speak by default (see the README). Run as root.
# Usage: scripts/firebird4.sh [prepare|start|stop|run COMMAND...]
#   prepare: build the root and install the server in it (the slow part; no server started)
#   start:   prepare, then (re)start the server when it does not answer with the password
#   run:     COMMAND in the server's network namespace, with FB_PORT, FB_DATA_DIR and
#            FB_SERVER_ROOT set for this server (tests/common/BancoTeste.cpp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/settings.env"
ROOT="$FB4_ROOT"; PORT=3050; PW="$FB_PASSWORD"
PKGS=(firebird4.0-server firebird4.0-utils iproute2)
SUITE=trixie
CONF=/etc/firebird/4.0/firebird.conf          # paths as the server sees them, inside the root
SECURITY=/var/lib/firebird/4.0/system/security4.fdb
SERVER_LOG=/var/log/firebird/firebird4.0.log
READY="$ROOT/.srvveltoifood-firebird4"           # written last: the root is complete
log() { echo "[firebird4] $*" >&2; }
die() { log "ERROR: $*"; tail -n 20 "$ROOT$SERVER_LOG" >&2 2>/dev/null || true; exit 1; }
[ "$(id -u)" = 0 ] || die "run as root"

# The host's own Debian mirror (the one apt uses for bookworm), which carries trixie as well.
host_mirror() {
  local f u
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    u=$(awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                           if ($(i + 1) == "bookworm") { print $i; exit } }' "$f")
    [ -n "$u" ] && { echo "$u"; return; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    u=$(awk '
      function flush() { if (su && ty && u != "") { print u; found = 1; exit } u = ""; su = 0; ty = 0 }
      /^[ \t]*$/ { flush(); next }
      /^URIs:/   { u = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") su = 1 }
      /^Types:/  { for (i = 2; i <= NF; i++) if ($i == "deb") ty = 1 }
      END { if (!found) flush() }' "$f")
    [ -n "$u" ] && { echo "$u"; return; }
  done
  echo http://deb.debian.org/debian
}

# Runs a command in the root, in a mount namespace of its own (more unshare options before "--"):
# /dev and /proc are mounted there for it and go away with the namespace's last process (for the
# server, when it stops).
in_root() {
  local opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  unshare --mount --propagation private "${opts[@]}" -- /bin/sh -c '
    root=$1; shift
    mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" || exit 1
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"' sh "$ROOT" "$@"
}

build_root() {
  [ -f "$READY" ] && return 0
  local mirror f t=$SECONDS
  mirror=$(host_mirror)
  rm -rf "$ROOT"
  log "debootstrap --variant=minbase $SUITE $ROOT $mirror (once)"
  debootstrap --variant=minbase "$SUITE" "$ROOT" "$mirror" > "$ROOT.debootstrap.log" 2>&1 ||
    { tail -n 30 "$ROOT.debootstrap.log" >&2; die "debootstrap failed (log: $ROOT.debootstrap.log)"; }
  cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
  # How this host reaches its mirror (proxy, validity checks): the apt settings that set nothing
  # but Acquire::.
  for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] || continue
    awk 'BEGIN { ok = 0; depth = 0 }
         /^[ \t]*(\/\/|#)/ || /^[ \t]*$/ { next }
         { if (depth == 0 && $0 !~ /^[ \t]*(Acquire|})/) { ok = 0; exit } else if (depth == 0) ok = 1
           depth += gsub(/{/, "{") - gsub(/}/, "}") }
         END { exit !ok }' "$f" && cp "$f" "$ROOT/etc/apt/apt.conf.d/${f##*/}"
  done
  # No init in the root: packages must not try to start their services.
  printf '#!/bin/sh\nexit 101\n' > "$ROOT/usr/sbin/policy-rc.d"; chmod +x "$ROOT/usr/sbin/policy-rc.d"
  echo "built=$(date -u +%FT%TZ) debootstrap_seconds=$((SECONDS - t)) mirror=$mirror" > "$READY"
}

install_server() {   # the packages missing in the root
  local p missing=()
  for p in "${PKGS[@]}"; do
    dpkg-query --admindir="$ROOT/var/lib/dpkg" -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} = 0 ] && return 0
  local t=$SECONDS
  log "installing ${missing[*]} in the root"
  printf 'firebird4.0-server shared/firebird/sysdba_password/%s password %s\n' \
    first_install "$PW" new_password "$PW" | in_root -- debconf-set-selections
  # dpkg --configure -a: a run stopped in the middle of an installation leaves dpkg waiting.
  in_root -- sh -c 'export DEBIAN_FRONTEND=noninteractive; dpkg --configure -a && apt-get update -q &&
    apt-get install -y -q --no-install-recommends "$@" && apt-get clean' sh "${missing[@]}" \
    > "$ROOT.apt.log" 2>&1 || { tail -n 30 "$ROOT.apt.log" >&2; die "apt-get in the root failed (log: $ROOT.apt.log)"; }
  rm -rf "$ROOT"/var/lib/apt/lists/*_*
  log "installed in $((SECONDS - t)) s: firebird4.0-server" \
      "$(dpkg-query --admindir="$ROOT/var/lib/dpkg" -W -f='${Version}' firebird4.0-server)"
}

set_conf() {    # "Key = Value" in the root's firebird.conf; status 0 = file changed
  grep -qE "^\s*$1\s*=\s*$2\s*$" "$ROOT$CONF" && return 1
  sed -i -E "/^\s*$1\s*=/d" "$ROOT$CONF"; echo "$1 = $2" >> "$ROOT$CONF"
}
server_pids() {  # every live process whose root is the server's root
  # find fails for the processes that end while it looks: their ids are of no interest.
  find /proc/[0-9]*/root -maxdepth 0 -lname "$ROOT" 2>/dev/null | cut -d/ -f3 || true
}
guardian() {     # the guardian's process id, whose network namespace is the server's
  local p
  for p in $(server_pids); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = fbguard ] && { echo "$p"; return 0; }
  done
  return 0
}
in_netns() {     # runs a host command in the server's network namespace
  local g; g=$(guardian)
  [ -n "$g" ] || { log "ERROR: the Firebird 4 server is not running (scripts/firebird4.sh start)"; return 1; }
  nsenter --net="/proc/$g/ns/net" -- "$@"
}
auth_ok() {     # the host's (3.0) client logs in with the password
  in_netns env ISC_USER=SYSDBA ISC_PASSWORD="$PW" fbsvcmgr "127.0.0.1/$PORT:service_mgr" info_server_version \
    >/dev/null 2>&1
}
stop_server() {
  local pids
  pids=$(server_pids)
  [ -n "$pids" ] || return 0
  log "stopping $(echo $pids)"
  kill $pids 2>/dev/null || true               # the guardian stops its server
  for _ in $(seq 75); do [ -n "$(server_pids)" ] || return 0; sleep 0.2; done
  pids=$(server_pids); [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
}
start_server() {
  log "setting SYSDBA password (embedded access to the security database, server stopped)"
  in_root -- sh -c 'install -d -o firebird -g firebird -m 0770 /run/firebird4.0 /tmp/firebird
    chown -R firebird:firebird /var/lib/firebird/4.0 /tmp/firebird /var/log/firebird
    exec runuser -u firebird -- isql-fb -q -user SYSDBA "$1"' sh "$SECURITY" \
    <<< "create or alter user SYSDBA password '${PW//\'/\'\'}' using plugin Srp; commit;" ||
    die "password reset failed"
  log "starting fbguard on 127.0.0.1:$PORT in a network namespace of its own"
  # A new network namespace has its loopback down.
  in_root --net -- sh -c 'ip link set lo up &&
    exec runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile /run/firebird4.0/firebird.pid'
  for _ in $(seq 120); do auth_ok && return 0; sleep 0.25; done
  die "server not ready on 127.0.0.1:$PORT"
}

acao=${1:-start}
case "$acao" in
  prepare|start) ;;
  stop) stop_server; exit 0 ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: $0 run COMMAND..." >&2; exit 2; }
    in_netns env FB_PORT=$PORT FB_DATA_DIR="$FB4_DATA_DIR" FB_SERVER_ROOT="$ROOT" "$@"
    exit ;;
  *) echo "usage: $0 [prepare|start|stop|run COMMAND...]" >&2; exit 2 ;;
esac
"$here/install-deps.sh"      # debootstrap, and the host's client library and tools
mkdir -p "$(dirname "$ROOT")"
exec 9> "$ROOT.lock"
flock 9
build_root
install_server
[ "$acao" = prepare ] && exit 0
changed=0
set_conf RemoteBindAddress 127.0.0.1 && changed=1
# Debian's firebird.conf takes the port from the file it includes.
if [ "$(cat "$ROOT/etc/firebird/4.0/service-port.conf")" != "RemoteServicePort = $PORT" ]; then
  echo "RemoteServicePort = $PORT" > "$ROOT/etc/firebird/4.0/service-port.conf"; changed=1
fi
# The setting stores are told to make (README), under which the product read takes no locks.
set_conf ReadConsistency 0 && changed=1
# One database keeps Firebird 4's default, for the test that shows what it does
# (tests/catalog_db/leitura_consistente_test.cpp). A database's entry applies when it is opened by
# that path.
consistente="$FB4_DATA_DIR/velto_leitura_consistente.fdb"
if ! grep -qxF "$consistente = $consistente" "$ROOT/etc/firebird/4.0/databases.conf"; then
  printf '\n# srvveltoifood tests: Firebird 4.0 default read mode\n%s = %s\n{\n\tReadConsistency = 1\n}\n' \
    "$consistente" "$consistente" >> "$ROOT/etc/firebird/4.0/databases.conf"
  changed=1
fi
if [ $changed = 0 ] && auth_ok; then
  log "already running, SYSDBA password ok"
else
  stop_server
  start_server
fi
in_root -- install -d -o firebird -g firebird -m 0770 "$FB4_DATA_DIR"
log "ready: $(in_netns env ISC_USER=SYSDBA ISC_PASSWORD="$PW" fbsvcmgr "127.0.0.1/$PORT:service_mgr" \
  info_server_version | tr -s ' \n' ' ')"
