#!/usr/bin/env bash
# The Windows build: installs the cross compiler and Wine (scripts/install-deps-windows.sh),
# cross-builds into build-windows/ with mingw-w64 and runs the Windows tests under Wine from
# ctest, in a Wine prefix of the build's own, headless. Tests that need the Firebird server do
# not run here (there is no Windows Firebird client); the database layer is only compiled.
# Usage: scripts/test-windows.sh        (env: JOBS, BUILD_DIR, SKIP_APT=1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR="${BUILD_DIR:-$root/build-windows}"
JOBS="${JOBS:-$(nproc)}"
log() { echo "[test-windows] $* (t=${SECONDS}s)" >&2; }

[ "${SKIP_APT:-0}" = 1 ] || "$root/scripts/install-deps-windows.sh"

log "configure and build"
# Each library and each group of test files compiled as one source, as scripts/test.sh builds.
cmake -S "$root" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# A fresh prefix per run: the service tests register a service in it. Boot order matters: boot,
# wait for the boot to end, then the persistent server (started earlier it leaves two service
# managers), then start the system processes with stdio on /dev/null (started by ctest's first
# test listing they would hold its pipe open and hang the listing).
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d"   # no Mono or Gecko install prompts
# Wine names the Unix files in the Unix locale's character set: under the C locale of a bare
# machine a Windows name with accents cannot be created at all. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  wineserver -k 2>/dev/null || true   # only this prefix's server and its processes
  wineserver -w 2>/dev/null || true
}
trap stop_wine EXIT
log "fresh Wine prefix"
stop_wine
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p
wine cmd /c exit 0 </dev/null >/dev/null 2>&1

log "tests under Wine"
rc=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 300) || rc=$?
stop_wine
trap - EXIT
log "done, status $rc"
exit $rc
