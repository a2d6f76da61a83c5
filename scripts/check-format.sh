#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it with the
# committed .clang-format. Vendored code (third_party/) keeps its own layout.
# Usage: scripts/check-format.sh [--fix]   (--fix rewrites the files instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' ':!:third_party/*')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp); trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: (error|warning):' "$report" | sed 's/:[0-9]*:[0-9]*: .*//' | sort -u |
    sed 's/^/not formatted: /' >&2
  echo "run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "[check-format] ${#files[@]} files formatted"
