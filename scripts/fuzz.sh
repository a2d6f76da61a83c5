#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang) in build-fuzz/ and runs each for a while on a copy
# of its seed corpus (fuzz/corpus/<target>/; the tree's corpus is not grown unless FUZZ_GROW=1).
# Prints the inputs each target ran; fails when a target crashes, leaks or breaks what it checks,
# leaving the input that did it in build-fuzz/achados/<target>/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
#        (env: JOBS; FUZZ_GROW=1 merges new coverage back into the tree's corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
segundos="${1:-60}"
shift || true
JOBS="${JOBS:-$(nproc)}"
dir="$root/build-fuzz"
"$root/scripts/install-deps.sh"

mapfile -t todos < <(cd "$root/fuzz" && ls -1 ./*.cpp | sed 's|^\./||; s|\.cpp$||')
if [ $# -gt 0 ]; then alvos=("$@"); else alvos=("${todos[@]}"); fi

# Each library compiled as one source, as scripts/test.sh builds.
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_FUZZ=ON \
  -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 >/dev/null
cmake --build "$dir" -j "$JOBS" --target "${alvos[@]/#/fuzz_}"

falhas=()
for alvo in "${alvos[@]}"; do
  trabalho="$dir/execucao/$alvo"
  achados="$dir/achados/$alvo"
  rm -rf "$trabalho"
  mkdir -p "$trabalho/corpus" "$achados"
  cp -r "$root/fuzz/corpus/$alvo/." "$trabalho/corpus/"
  echo "=== fuzz_$alvo: ${segundos}s ==="
  status=0
  (cd "$trabalho" && "$dir/fuzz/fuzz_$alvo" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$achados/" corpus >log 2>&1) || status=$?
  # The last status line: "#N DONE cov: ..." when the time ran out, else the line before the fault.
  grep -E '^#[0-9]+' "$trabalho/log" | tail -n 1 || true
  grep -E '^stat::number_of_executed_units' "$trabalho/log" || true
  if [ "$status" != 0 ]; then
    echo "fuzz_$alvo FAILED (status $status); input kept in $achados/, log in $trabalho/log"
    grep -E 'ERROR:|runtime error|propriedade violada|Test unit written' "$trabalho/log" | head -n 5 || true
    falhas+=("$alvo")
  elif [ "${FUZZ_GROW:-0}" = 1 ]; then
    "$dir/fuzz/fuzz_$alvo" -merge=1 "$root/fuzz/corpus/$alvo" "$trabalho/corpus" >/dev/null 2>&1
  fi
done
if [ ${#falhas[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${falhas[*]}"
  exit 1
fi
echo "=== every fuzz target ran clean ==="
