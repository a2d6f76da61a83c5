#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), starts the local Firebird server, builds the
# project and runs every test by tier (quick; db with e2e; then a 90 s crash soak; each test
# declares its tier in its folder's testes.cmake); then builds again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests once more but for the e2e ones that start the
# built programs; runs each fuzz target for a few seconds (scripts/fuzz.sh); last, the Windows
# build under Wine (scripts/test-windows.sh). Ends with a table of each step's wall time.
# Usage: scripts/test.sh [--tier quick|db|e2e|soak|windows|all]    (default all)
#        --tier runs that tier's tests alone, in the plain build (windows: the Windows build).
#        (env: JOBS, FB_PASSWORD; see scripts/settings.env)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/settings.env"
JOBS="${JOBS:-$(nproc)}"

uso() { echo "usage: scripts/test.sh [--tier quick|db|e2e|soak|windows|all]" >&2; exit 64; }
camada=all
case "$#:${1:-}" in
  0:) ;;
  2:--tier) camada="$2" ;;
  1:--tier=*) camada="${1#--tier=}" ;;
  *) uso ;;
esac
case "$camada" in quick|db|e2e|soak|windows|all) ;; *) uso ;; esac

# Each step's wall time, printed as a table at the end, also when a step fails: where the
# command's time goes is the first thing to know when it grows.
tabela=() passo_atual="" inicio_passo=0
fim_do_passo() {
  [ -n "$passo_atual" ] || return 0
  tabela+=("$(printf '%-44s %6d s%s' "$passo_atual" $((SECONDS - inicio_passo)) "${1:-}")")
  passo_atual=""
}
passo() { fim_do_passo; passo_atual="$1"; inicio_passo=$SECONDS; }
imprimir_tempos() {
  local rc=$?
  parar_ao_lado
  [ "$rc" -eq 0 ] || fim_do_passo "   (failed)"
  echo "=== wall time per step ==="
  printf '%s\n' "${tabela[@]}"
  printf '%-44s %6d s\n' "total" "$SECONDS"
}
trap imprimir_tempos EXIT

compilar() {   # compilar <build dir> <cmake args...>
  local dir="$1"; shift
  # Each library and each group of test files compiled as one source: the headers and templates
  # they share are compiled once, not once per file (a clean build in well under half the time).
  cmake -S "$root" -B "$dir" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 "$@"
  cmake --build "$dir" -j "$JOBS"
}

configurar_e_compilar() {   # configurar_e_compilar <pass> <build dir> <cmake args...>
  passo "$1: configure and build"
  shift
  compilar "$@"
}

# A build run in the background at the lowest priority, in its own process group (so that a
# failure elsewhere stops all of it), its output in a log; esperar_ao_lado waits for it.
pid_ao_lado="" log_ao_lado=""
compilar_ao_lado() {   # compilar_ao_lado <log> <build dir> <cmake args...>
  log_ao_lado="$1"; shift
  mkdir -p "$(dirname "$log_ao_lado")"
  set -m
  (
    set +m
    renice -n 19 -p "$BASHPID" > /dev/null
    compilar "$@"
  ) > "$log_ao_lado" 2>&1 &
  pid_ao_lado=$!
  set +m
}
esperar_ao_lado() {
  local rc=0
  wait "$pid_ao_lado" || rc=$?
  pid_ao_lado=""
  if [ "$rc" -ne 0 ]; then
    echo "=== the build beside the soak failed; its last 100 lines ==="
    tail -n 100 "$log_ao_lado"
    return "$rc"
  fi
}
parar_ao_lado() { [ -z "$pid_ao_lado" ] || kill -- "-$pid_ao_lado" 2> /dev/null || true; }

testar() {   # testar <pass> <what> <build dir> <ctest selection...>
  local nome="$1" oque="$2" dir="$3"; shift 3
  passo "$nome: tests $oque"
  echo "=== $nome: tests $oque ==="
  # A failure the server itself logged (a consistency check, a lost lock) shows only in its own
  # log: print what it wrote meanwhile.
  local fblog=/var/log/firebird/firebird3.0.log antes
  antes=$(stat -c %s "$fblog" 2>/dev/null || echo 0)
  if ! (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600 "$@"); then
    echo "=== what the Firebird server logged during these tests (last 80 lines) ==="
    tail -c +$((antes + 1)) "$fblog" 2>/dev/null | tail -n 80 || true
    return 1
  fi
}

# The sanitizer pass's tree. -O1 keeps the instrumented build quick to compile; benchmarks are
# not built twice, nor the e2e tests this pass leaves out, the soak and the simulator
# (VELTO_BUILD_E2E=OFF).
asan_cmake=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVELTO_SANITIZE=ON -DVELTO_BUILD_BENCH=OFF
  -DVELTO_BUILD_E2E=OFF)

if [ "$camada" != windows ]; then
  passo "set-up: packages, formatting, Firebird"
  "$root/scripts/install-deps.sh"
  if [ "$camada" = all ]; then
    echo "=== formatting ==="
    "$root/scripts/check-format.sh"
  fi
  [ "$camada" = quick ] || "$root/scripts/firebird.sh" start

  echo "=== build and test ==="
  configurar_e_compilar plain "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  # Labels are regular expressions to ctest: anchored, or "db" would match "catalog_db".
  if [ "$camada" = all ]; then
    # The e2e tests run side by side with the db tests, each program with its instance lock in
    # its test's own folder.
    testar plain quick "$root/build" -L '^quick$'
    testar plain "db and e2e" "$root/build" -L '^db$|^e2e$'
    # The soak spends most of its time waiting (on restarts, time-outs, recoveries): the
    # sanitizer tree is built meanwhile, niced, so the soak's processes still get the CPU
    # whenever they want it.
    compilar_ao_lado "$root/build-asan/compilacao-ao-lado.log" "$root/build-asan" "${asan_cmake[@]}"
    testar plain soak "$root/build" -L '^soak$'
  else
    testar plain "$camada" "$root/build" -L "^$camada\$"
  fi
fi

if [ "$camada" = all ]; then
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ==="
  passo "sanitizers: end of the build begun beside the soak"
  esperar_ao_lado
  configurar_e_compilar sanitizers "$root/build-asan" "${asan_cmake[@]}"
  testar sanitizers quick "$root/build-asan" -L '^quick$'
  testar sanitizers db "$root/build-asan" -L '^db$'
  testar sanitizers "e2e kept, toolchain" "$root/build-asan" -LE '^quick$|^db$|^no_sanitizer$'

  echo "=== fuzzing smoke: 5 s per target ==="
  passo "fuzzing smoke: build and run"
  JOBS="$JOBS" "$root/scripts/fuzz.sh" 5
fi

if [ "$camada" = all ] || [ "$camada" = windows ]; then
  echo "=== Windows build, tests under Wine ==="
  passo "windows: packages, build, tests under Wine"
  JOBS="$JOBS" "$root/scripts/test-windows.sh"
fi
fim_do_passo
echo "=== all tests passed ==="
