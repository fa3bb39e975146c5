#!/usr/bin/env bash
# Fails when clang-format (the version in tools/packages.txt) would change a tracked C++ source.
# One clang-format process checks many files: starting the program costs far more than formatting
# a file, so a process per file made this stage take minutes on two cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
command -v clang-format > /dev/null || { echo "format: clang-format is not installed"; exit 1; }
list() { git ls-files -z '*.cpp' '*.h' 2> /dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
list | xargs -0 -r -n 128 -P "$(nproc)" clang-format --dry-run --Werror > "$report" 2>&1 || status=$?
# Each file clang-format would change is printed by name.
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: clang-format would change ${#bad[@]} file(s); run: clang-format -i ${bad[*]}"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "format: clang-format failed:"
  head -20 "$report"
  exit 1
fi
echo "format: every source is formatted"
