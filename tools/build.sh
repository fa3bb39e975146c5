#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $LUMORA2_BUILD_DIR).
#
#   LUMORA2_JOBS=<n>        parallel compiler processes (default: every core)
#   LUMORA2_BUILD_TYPE=<t>  the CMake build type of a new build folder (default: RelWithDebInfo)
#   LUMORA2_UNITY=<mode>    ON (default), OFF, libraries or tests: which targets compile their
#                           sources in unity batches (README, Build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA2_BUILD_DIR:-$root/build}"
unity=()
[ -n "${LUMORA2_UNITY:-}" ] && unity=(-DLUMORA2_UNITY="$LUMORA2_UNITY")
# Configure every time: a folder that gained its CMakeLists.txt since the last run joins the build
# only through a new configure (a no-op configure takes a moment).
if [ -f "$build/CMakeCache.txt" ]; then
  cmake "${unity[@]}" "$build" > /dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMORA2_BUILD_TYPE:-RelWithDebInfo}" "${unity[@]}"
fi
log="$build/build.log"
status=0
cmake --build "$build" --parallel "${LUMORA2_JOBS:-$(nproc)}" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && exit 0
"$root/tools/unity_hint.sh" "$log" || true
exit "$status"
