#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Non-zero exit on any failure.
# Tests labelled "gui" run under xvfb-run; all others run without a display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${LUMORA2_BUILD_DIR:-$root/build}"
jobs="${LUMORA2_JOBS:-$(nproc)}"
cd "$build"
unset DISPLAY WAYLAND_DISPLAY
status=0
ctest --output-on-failure --parallel "$jobs" --label-exclude gui --timeout 300 || status=1
if ctest --show-only=json-v1 --label-regex gui 2>/dev/null | grep -q '"name"'; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel 1 --label-regex gui --timeout 300 || status=1
fi
exit $status
