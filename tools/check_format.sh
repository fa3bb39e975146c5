#!/usr/bin/env bash
# Fails when clang-format (the version in tools/packages.txt) would change a tracked C++ source.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
command -v clang-format > /dev/null || { echo "format: clang-format is not installed"; exit 1; }
bad=()
while IFS= read -r -d '' file; do
  clang-format "$file" | cmp -s - "$file" || bad+=("$file")
done < <(git ls-files -z '*.cpp' '*.h' 2> /dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: clang-format would change ${#bad[@]} file(s); run: clang-format -i ${bad[*]}"
  exit 1
fi
echo "format: every source is formatted"
