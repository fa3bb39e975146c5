#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the editor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${LUMORA2_BUILD_DIR:-$root/build}"
if [ -x "$build/bin/lumora2" ]; then
  # The desktop lists the program; a failure there never keeps it from starting.
  "$root/tools/install_desktop.sh" "$build/bin/lumora2" "$root/resources/pictures/107.png" ||
    echo "run.sh: the desktop entry was not installed." >&2
  exec "$build/bin/lumora2" "$@"
fi
echo "run.sh: the build did not produce $build/bin/lumora2." >&2
exit 1
