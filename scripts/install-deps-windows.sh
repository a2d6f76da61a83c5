#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under Wine need, on Debian 12, as root:
# the mingw-w64 compiler (posix threads), 64-bit Wine, and wixl (of msitools), which makes the
# installer (an MSI that 64-bit Wine's msiexec runs). GoogleTest builds from Debian's sources
# (/usr/src/googletest). Idempotent. Usage: scripts/install-deps-windows.sh
set -euo pipefail
PKGS=(g++-mingw-w64-x86-64-posix wine wine64 wixl cmake ninja-build googletest python3)
log() { echo "[install-deps-windows] $*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/apt.sh"
mapfile -t missing < <(pacotes_faltando "${PKGS[@]}")
[ ${#missing[@]} = 0 ] && { log "all packages present"; exit 0; }
log "installing ${missing[*]}"
instalar_pacotes "${missing[@]}"
