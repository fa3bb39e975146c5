#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Non-zero exit on any failure.
# Each CTest test runs a batch of test cases in one process (cmake/Lumora.cmake). Tests labelled
# "gui" run in parallel, each test process on an X display of its own (tools/with_display.sh starts
# it); those labelled "screen" as well take turns among themselves. All other tests run without a
# display. The line before the last gives each stage's wall time, the last counts test cases.
#
#   LUMORA2_JOBS=<n>       parallel compiler and test processes (default: every core)
#   LUMORA2_BUILD_DIR=<d>  the build folder (default: ./build)
#   LUMORA2_SKIP_FUZZ=1    leaves out the fuzz build and replays on a contributor's machine; ignored
#                          where CI=true, so that CI always runs them
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
started=$SECONDS
stage_started=$SECONDS
stage_times=()
stage_done() {
  stage_times+=("$1 $((SECONDS - stage_started)) s")
  stage_started=$SECONDS
}
"$root/tools/setup.sh"
stage_done "set-up"
check_status=0
"$root/tools/check_format.sh" || check_status=1
stage_done "format"
# No include may reach a folder that its folder's library does not link.
"$root/tools/check_layering.sh" || check_status=1
stage_done "layering"
"$root/tools/build.sh"
stage_done "build"
build="${LUMORA2_BUILD_DIR:-$root/build}"
jobs="${LUMORA2_JOBS:-$(nproc)}"
fuzz=1
[ "${LUMORA2_SKIP_FUZZ:-0}" = 1 ] && [ "${CI:-}" != true ] && fuzz=0
cd "$build"
unset DISPLAY WAYLAND_DISPLAY
# Every batch leaves GoogleTest's report of its cases here.
reports="$build/test-reports"
rm -rf "$reports"
status=$check_status
ctest --output-on-failure --parallel "$jobs" --label-exclude gui --timeout 300 || status=1
stage_done "tests"
gui_tests=$(ctest -N --label-regex gui | sed -n 's/^Total Tests: //p')
if [ "${gui_tests:-0}" -gt 0 ]; then
  ctest --output-on-failure --parallel "$jobs" --label-regex gui --timeout 300 || status=1
fi
stage_done "display tests"
# The fuzz targets replay their corpora briefly (a separate clang build; skipped without clang).
if [ "$fuzz" = 0 ]; then
  echo "fuzz: skipped (LUMORA2_SKIP_FUZZ=1)"
  stage_times+=("fuzz skipped")
else
  "$root/tests/fuzz/run.sh" || status=1
  stage_done "fuzz"
fi
# One closing line over both test runs, counting test cases: those that passed (or skipped) by
# the batches' reports, out of every case listed; a batch that left no report (it crashed or timed
# out) counts all its cases as failed.
total=$(xargs -d '\n' cat < "$build/test-cases.txt" 2> /dev/null | awk '{t += $2} END {print t + 0}' || true)
passed=$(find "$reports" -name '*.xml' -exec sed -n 's/^<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="\([0-9]*\)" errors="\([0-9]*\)".*/\1 \2 \3 \4/p' {} + 2> /dev/null |
  awk '{p += $1 - $2 - $3 - $4} END {print p + 0}' || true)
echo "Stages: $(printf '%s, ' "${stage_times[@]}")total $((SECONDS - started)) s"
echo "Total: $passed passed, $((total - passed)) failed"
[ "$passed" -eq "$total" ] || status=1
exit $status
