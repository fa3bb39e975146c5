#!/usr/bin/env bash
# Builds the fuzz targets (a clang build of their own in build/fuzz, instrumented with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each one over its seed corpus.
#
#   tests/fuzz/run.sh                          every target for 3 seconds: the regression check
#   tests/fuzz/run.sh --seconds 600 ini_file   one target for ten minutes
#   tests/fuzz/run.sh --build-only
#
# New inputs of a run given --seconds go to build/fuzz/work/<target>/ and are replayed by the next
# such run; the regression check starts from the committed corpus alone each time. Nothing is
# written into the committed corpus. A crashing input is saved as
# build/fuzz/artifacts/<target>-crash-<hash>. Exits non-zero when a target crashes, leaks, hits
# undefined behaviour or breaks one of its checks. Without clang and its libFuzzer runtime it says
# so and exits 0. ./test.sh runs the regression check; a contributor may leave it out there with
# LUMORA2_SKIP_FUZZ=1 (never where CI=true).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
corpus_root="$root/tests/fuzz/corpus"
build="${LUMORA2_FUZZ_BUILD_DIR:-${LUMORA2_BUILD_DIR:-$root/build}/fuzz}"
jobs="${LUMORA2_JOBS:-$(nproc)}"

seconds=3
long_run=0
build_only=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; long_run=1; shift 2 ;;
    --build-only) build_only=1; shift ;;
    -h|--help) sed -n '2,15p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for folder in "$corpus_root"/*/; do targets+=("$(basename "$folder")"); done
fi

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! command -v clang++ > /dev/null; then
  echo "fuzz: skipped: clang++ is not installed (tools/setup.sh installs it)"
  exit 0
fi
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> /dev/null; then
  echo "fuzz: skipped: clang++ cannot link libFuzzer (the package libclang-rt-14-dev is missing)"
  exit 0
fi

started=$SECONDS
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA2_FUZZ=ON > /dev/null
fi
mkdir -p "$build/logs"
# Only the programs asked for and what they link.
if ! cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}" > "$build/logs/build.log" 2>&1; then
  echo "fuzz: the build failed; the end of $build/logs/build.log:"
  tail -n 40 "$build/logs/build.log"
  exit 1
fi
echo "fuzz: build took $((SECONDS - started)) s"
[ "$build_only" -eq 1 ] && exit 0

status=0
mkdir -p "$build/artifacts"
# Leaks inside system libraries' own lasting state are not findings of ours (tests/fuzz/lsan.supp).
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# One target's replay; its lines go to $results/<target>.out, a failure also to $results/<target>.failed.
replay() {
  local target="$1"
  local out="$results/$target.out"
  local program="$build/bin/fuzz_$target"
  if [ ! -x "$program" ]; then
    echo "fuzz: $target: no program $program" > "$out"
    touch "$results/$target.failed"
    return
  fi
  local work
  if [ "$long_run" -eq 1 ]; then
    work="$build/work/$target"
  else
    work="$build/regression/$target"
    rm -rf "$work"
  fi
  local log="$build/logs/$target.log"
  mkdir -p "$work"
  local options=(-max_total_time="$seconds" -timeout=25 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1)
  [ -f "$root/tests/fuzz/$target.dict" ] && options+=(-dict="$root/tests/fuzz/$target.dict")
  # An i386 target (the hosts') on a kernel that cannot run it goes through qemu-i386, as the
  # program starts the hosts.
  local launcher=()
  local status_probe=0
  "$program" -help=1 > /dev/null 2>&1 || status_probe=$?
  [ "$status_probe" -eq 126 ] && launcher=(qemu-i386)
  if "${launcher[@]}" "$program" "${options[@]}" "$work" "$corpus_root/$target" > "$log" 2>&1; then
    local runs seeds
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    # A target that could not list its seeds fuzzes from nothing and proves nothing.
    seeds=$(grep -F "files found in $corpus_root/$target" "$log" | awk '{print $2}' | tail -n 1)
    if [ "${seeds:-0}" -eq 0 ] || [ "${runs:-0}" -eq 0 ]; then
      echo "fuzz: $target: FAILED: it ran none of its corpus (${seeds:-0} seed files, ${runs:-0} inputs); $log" > "$out"
      touch "$results/$target.failed"
    else
      echo "fuzz: $target: passed (${runs:-?} inputs in $seconds s)" > "$out"
    fi
  else
    { echo "fuzz: $target: FAILED; the end of $log:"; tail -n 40 "$log"; } > "$out"
    touch "$results/$target.failed"
  fi
}

# The targets replay side by side, one per core; their lines are printed in the targets' order.
results="$probe/results"
mkdir -p "$results"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  replay "$target" &
  running=$((running + 1))
done
wait
for target in "${targets[@]}"; do
  cat "$results/$target.out"
  if [ -f "$results/$target.failed" ]; then status=1; fi
done
exit $status
