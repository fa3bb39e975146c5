#!/usr/bin/env bash
# Fails when clang-format (the version in tools/packages.txt) would change a tracked C++ source.
# The files are checked in parallel, one clang-format per core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
command -v clang-format > /dev/null || { echo "format: clang-format is not installed"; exit 1; }
list() { git ls-files -z '*.cpp' '*.h' 2> /dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
# Each file clang-format would change is printed by name.
mapfile -t bad < <(list | xargs -0 -r -n 16 -P "$(nproc)" sh -c \
  'for f in "$@"; do clang-format "$f" | cmp -s - "$f" || printf "%s\n" "$f"; done' sh | sort)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: clang-format would change ${#bad[@]} file(s); run: clang-format -i ${bad[*]}"
  exit 1
fi
echo "format: every source is formatted"
