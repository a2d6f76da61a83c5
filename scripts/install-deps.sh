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
)
log() { echo "[install-deps] $*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && { log "all packages present"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/settings.env"
# The server package asks for the SYSDBA password; answer it up front.
printf 'firebird3.0-server shared/firebird/sysdba_password/%s password %s\n' \
  first_install "$FB_PASSWORD" new_password "$FB_PASSWORD" | debconf-set-selections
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
# A server installed here is ours to configure (scripts/firebird.sh touches no other).
if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then "$here/firebird.sh" claim; fi
