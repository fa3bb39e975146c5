#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the editor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${LUMORA2_BUILD_DIR:-$root/build}"
if [ -x "$build/bin/lumora2" ]; then
  exec "$build/bin/lumora2" "$@"
fi
echo "run.sh: the build did not produce $build/bin/lumora2." >&2
exit 1
