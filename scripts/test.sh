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
"$root/scripts/install-deps.sh"
echo "=== formatting ==="
"$root/scripts/check-format.sh"
"$root/scripts/firebird.sh" start

run_pass() {   # run_pass <build dir> <cmake args...>
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600 ${CTEST_ARGS:-})
}
echo "=== build and test ==="
run_pass "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ==="
# -O1 keeps the instrumented build quick to compile; benchmarks are not built twice.
CTEST_ARGS="-LE no_sanitizer" run_pass "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVELTO_SANITIZE=ON -DVELTO_BUILD_BENCH=OFF
echo "=== fuzzing smoke: 5 s per target ==="
JOBS="$JOBS" "$root/scripts/fuzz.sh" 5
echo "=== Windows build, tests under Wine ==="
JOBS="$JOBS" "$root/scripts/test-windows.sh"
echo "=== all tests passed ==="
