#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under Wine need, on Debian 12, as root:
# the mingw-w64 compiler (posix threads), 64-bit Wine, and wixl (of msitools), which makes the
# installer (an MSI that 64-bit Wine's msiexec runs). GoogleTest builds from Debian's sources
# (/usr/src/googletest). Idempotent. Usage: scripts/install-deps-windows.sh
#
# wine64-preloader is only suggested by Debian's wine64, but Wine needs it: it reserves the
# addresses Windows programs expect (the shared user data page at 0x7ffe0000 among them) before
# anything else is mapped. Without it the kernel's randomly placed heap (anywhere in the 1 GiB
# above the loader at 0x7d000000) covers that page about once in 5,000 to 8,000 process starts,
# and the program dies before its first line with status 1, "failed to map the shared user data:
# c0000018": about one test run in 30 lost to nothing it did.
set -euo pipefail
PKGS=(g++-mingw-w64-x86-64-posix wine wine64 wine64-preloader wixl cmake ninja-build googletest python3)
log() { echo "[install-deps-windows] $*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/apt.sh"
mapfile -t missing < <(pacotes_faltando "${PKGS[@]}")
[ ${#missing[@]} = 0 ] && { log "all packages present"; exit 0; }
log "installing ${missing[*]}"
instalar_pacotes "${missing[@]}"
