#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $LUMORA2_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA2_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMORA2_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build" --parallel "${LUMORA2_JOBS:-$(nproc)}"
