#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $LUMORA2_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA2_BUILD_DIR:-$root/build}"
# Configure every time: a folder that gained its CMakeLists.txt since the last run joins the build
# only through a new configure (a no-op configure takes a moment).
if [ -f "$build/CMakeCache.txt" ]; then
  cmake "$build" > /dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMORA2_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build" --parallel "${LUMORA2_JOBS:-$(nproc)}"
