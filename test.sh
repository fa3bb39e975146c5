#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Non-zero exit on any failure.
# Tests labelled "gui" run under xvfb-run; all others run without a display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
format_status=0
"$root/tools/check_format.sh" || format_status=1
"$root/tools/build.sh"
build="${LUMORA2_BUILD_DIR:-$root/build}"
jobs="${LUMORA2_JOBS:-$(nproc)}"
cd "$build"
unset DISPLAY WAYLAND_DISPLAY
log="$build/test-summary.log"
: > "$log"
status=$format_status
ctest --output-on-failure --parallel "$jobs" --label-exclude gui --timeout 300 | tee -a "$log" || status=1
gui_tests=$(ctest -N --label-regex gui | sed -n 's/^Total Tests: //p')
if [ "${gui_tests:-0}" -gt 0 ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --parallel 1 --label-regex gui --timeout 300 | tee -a "$log" || status=1
fi
# The fuzz targets replay their corpora briefly (a separate clang build; skipped without clang).
"$root/tests/fuzz/run.sh" || status=1
# One closing line over both test runs.
read -r failed total < <(sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$log" |
  awk '{f += $1; t += $2} END {print f + 0, t + 0}')
echo "Total: $((total - failed)) passed, $failed failed"
exit $status
