#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), starts the local Firebird server, builds the
# project and runs every test (among them a 150 s crash soak, tests/soak/); then builds again
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more; runs each
# fuzz target for a few seconds (scripts/fuzz.sh); last, the Windows build under Wine
# (scripts/test-windows.sh).
# Usage: scripts/test.sh        (env: JOBS, FB_PASSWORD; see scripts/settings.env)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/settings.env"
JOBS="${JOBS:-$(nproc)}"

# Each step's wall time, printed as a table at the end, also when a step fails: where the
# command's time goes is the first thing to know when it grows.
tabela=() passo_atual="" inicio_passo=0
fim_do_passo() {
  [ -n "$passo_atual" ] || return 0
  tabela+=("$(printf '%-40s %6d s%s' "$passo_atual" $((SECONDS - inicio_passo)) "${1:-}")")
  passo_atual=""
}
passo() { fim_do_passo; passo_atual="$1"; inicio_passo=$SECONDS; }
imprimir_tempos() {
  local rc=$?
  [ "$rc" -eq 0 ] || fim_do_passo "   (failed)"
  echo "=== wall time per step ==="
  printf '%s\n' "${tabela[@]}"
  printf '%-40s %6d s\n' "total" "$SECONDS"
}
trap imprimir_tempos EXIT

passo "set-up: packages, formatting, Firebird"
"$root/scripts/install-deps.sh"
echo "=== formatting ==="
"$root/scripts/check-format.sh"
"$root/scripts/firebird.sh" start

run_pass() {   # run_pass <name> <build dir> <cmake args...>
  local nome="$1" dir="$2"; shift 2
  passo "$nome: configure and build"
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$JOBS"
  passo "$nome: tests"
  # A failure the server itself logged (a consistency check, a lost lock) shows only in its own
  # log: print what it wrote during the pass.
  local fblog=/var/log/firebird/firebird3.0.log antes
  antes=$(stat -c %s "$fblog" 2>/dev/null || echo 0)
  if ! (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600 ${CTEST_ARGS:-}); then
    echo "=== what the Firebird server logged during this pass (last 80 lines) ==="
    tail -c +$((antes + 1)) "$fblog" 2>/dev/null | tail -n 80 || true
    return 1
  fi
}
echo "=== build and test ==="
run_pass plain "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ==="
# -O1 keeps the instrumented build quick to compile; benchmarks are not built twice.
CTEST_ARGS="-LE no_sanitizer" run_pass sanitizers "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVELTO_SANITIZE=ON -DVELTO_BUILD_BENCH=OFF
echo "=== fuzzing smoke: 5 s per target ==="
passo "fuzzing smoke: build and run"
JOBS="$JOBS" "$root/scripts/fuzz.sh" 5
echo "=== Windows build, tests under Wine ==="
passo "windows: packages, build, tests under Wine"
JOBS="$JOBS" "$root/scripts/test-windows.sh"
fim_do_passo
echo "=== all tests passed ==="
