#!/usr/bin/env bash
# Installs every package the project needs to build, test and run, on Debian 12, as root.
# Idempotent and silent about prompts. Usage: scripts/install-deps.sh
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config git ca-certificates
  dpkg-dev file   # dpkg-shlibdeps and file, which the package build (cpack -G DEB) runs
  libcurl4-openssl-dev libcpp-httplib-dev libsodium-dev libssl-dev libsystemd-dev
  libgtest-dev libgmock-dev
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  curl procps
  openssl   # the TLS tests make a throw-away CA and server certificates with it
  clang-format   # the test command checks every file against .clang-format
  clang libclang-rt-14-dev llvm   # scripts/fuzz.sh: libFuzzer and the sanitizers, llvm-symbolizer for its traces
  locales   # charmaps, for the test that compiles a decimal-comma locale
  systemd   # systemd-analyze: the unit test's verify and exposure score (nothing is started)
)
log() { echo "[install-deps] $*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/apt.sh"
mapfile -t missing < <(pacotes_faltando "${PKGS[@]}")
[ ${#missing[@]} = 0 ] && { log "all packages present"; exit 0; }
. "$here/settings.env"
# The server package asks for the SYSDBA password; answer it up front.
printf 'firebird3.0-server shared/firebird/sysdba_password/%s password %s\n' \
  first_install "$FB_PASSWORD" new_password "$FB_PASSWORD" | debconf-set-selections
log "installing ${missing[*]}"
instalar_pacotes "${missing[@]}"
# A server installed here is ours to configure (scripts/firebird.sh touches no other).
if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then "$here/firebird.sh" claim; fi
