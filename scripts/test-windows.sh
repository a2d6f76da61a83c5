#!/usr/bin/env bash
# The Windows build: installs the cross compiler and Wine (scripts/install-deps-windows.sh),
# cross-builds into build-windows/ with mingw-w64 and runs the Windows tests under Wine from
# ctest, in a Wine prefix of the build's own, headless. Tests that need the Firebird server do
# not run here (there is no Windows Firebird client); the database layer is only compiled.
# Usage: scripts/test-windows.sh [--rodadas N]      (env: JOBS, BUILD_DIR, SKIP_APT=1)
#        --rodadas N repeats the tests N times, each round as the first one runs: a fresh prefix,
#        every test program listed again, then every test; a failed round's output is kept in
#        build-windows/rodadas/. For hunting a fault that shows once in many runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR="${BUILD_DIR:-$root/build-windows}"
JOBS="${JOBS:-$(nproc)}"
log() { echo "[test-windows] $* (t=${SECONDS}s)" >&2; }

rodadas=1
case "$#:${1:-}" in
  0:) ;;
  2:--rodadas) rodadas="$2" ;;
  *) echo "usage: scripts/test-windows.sh [--rodadas N]" >&2; exit 64 ;;
esac
[[ "$rodadas" =~ ^[1-9][0-9]*$ ]] || { echo "--rodadas: a number from 1" >&2; exit 64; }

[ "${SKIP_APT:-0}" = 1 ] || "$root/scripts/install-deps-windows.sh"
# Without Wine's preloader a process start now and then dies before its first line (see
# scripts/install-deps-windows.sh): a machine set up by hand must not make the tests flaky.
if [ ! -x /usr/lib/wine/wine64-preloader ]; then
  log "/usr/lib/wine/wine64-preloader is missing: install wine64-preloader (scripts/install-deps-windows.sh)"
  exit 1
fi

log "configure and build"
# Each library and each group of test files compiled as one source, as scripts/test.sh builds.
cmake -S "$root" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# A fresh prefix per run: the service tests register a service in it. Boot order matters: boot,
# wait for the boot to end, then the persistent server (started earlier it leaves two service
# managers), then start the system processes with stdio on /dev/null (started by ctest's first
# test listing they would hold its pipe open and hang the listing).
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEARCH=win64
# Every Wine process starts with the same address layout, not a randomised one (setarch -R, as
# under a debugger; its children inherit it). Wine 8's preloader reserves the top 32 MB for itself
# unless the start-up stack is wholly inside them: a randomised stack that straddles their lower
# edge has its environment unmapped, and the preloader crashes with status 139 (seen once in
# about 3,000 starts). Without randomisation the stack sits at the very top, every time.
sem_aslr() { setarch "$(uname -m)" -R "$@"; }
# Wine's own messages off, but for the two channels that say why a program died before its first
# line (its address space, a DLL it could not load): such a death is otherwise a bare status.
export WINEDEBUG=-all,err+virtual,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=d"   # no Mono or Gecko install prompts
# Wine names the Unix files in the Unix locale's character set: under the C locale of a bare
# machine a Windows name with accents cannot be created at all. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
# Wine gives every file to the one user it runs as: the folder checks trust that account here, and
# only here (set before the prefix boots, so the service manager's services inherit it too).
export SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO=1
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  wineserver -k 2>/dev/null || true   # only this prefix's server and its processes
  wineserver -w 2>/dev/null || true
}
trap stop_wine EXIT
prefixo_novo() {
  log "fresh Wine prefix"
  stop_wine
  rm -rf "$WINEPREFIX"
  sem_aslr wineboot --init >/dev/null 2>&1
  wineserver -w
  wineserver -p
  sem_aslr wine cmd /c exit 0 </dev/null >/dev/null 2>&1
}
testar() {
  (cd "$BUILD_DIR" && sem_aslr ctest --output-on-failure -j "$JOBS" --timeout 300)
}

rc=0
if [ "$rodadas" = 1 ]; then
  prefixo_novo
  log "tests under Wine"
  testar || rc=$?
else
  rm -rf "$BUILD_DIR/rodadas"   # only this run's failures
  mkdir -p "$BUILD_DIR/rodadas"
  falhas=0
  for i in $(seq "$rodadas"); do
    prefixo_novo
    # ctest lists a test program again only when the program is newer than its list.
    rm -f "$BUILD_DIR"/tests/*"[1]_tests.cmake"
    saida="$BUILD_DIR/rodadas/$i.log"
    if testar > "$saida" 2>&1; then
      log "round $i of $rodadas passed"
      rm -f "$saida"
    else
      falhas=$((falhas + 1))
      log "round $i of $rodadas FAILED, its output in $saida:"
      grep -E 'Failed|Error|wine-run:|^err:' "$saida" >&2 || true
    fi
  done
  log "$rodadas rounds, $falhas failed"
  [ "$falhas" = 0 ] || rc=1
fi
stop_wine
trap - EXIT
log "done, status $rc"
exit $rc
