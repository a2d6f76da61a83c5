#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under Wine need, on Debian 12, as root:
# the mingw-w64 compiler (posix threads) and 64-bit Wine. GoogleTest builds from Debian's
# sources (/usr/src/googletest). Idempotent. Usage: scripts/install-deps-windows.sh
set -euo pipefail
PKGS=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build googletest python3)
log() { echo "[install-deps-windows] $*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && { log "all packages present"; exit 0; }
export DEBIAN_FRONTEND=noninteractive
retry_apt() {   # retry only while another apt/dpkg holds the lock
  local out
  for _ in $(seq 120); do
    out=$("$@" 2>&1) && return 0
    grep -qiE 'could not get lock|unable to lock' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  return 1
}
log "installing ${missing[*]}"
retry_apt apt-get update
retry_apt apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
