#!/usr/bin/env bash
# The resident memory a project adds to the running editor: the editor is started once with an
# empty project and once with the project file, each left until it is idle, and the difference of
# their resident sizes is compared with the file's size. Needs an X display:
#   tools/with_display.sh bench/editor_project_memory.sh build/bin/lumora2 <project file> [RUNS]
# The large project of bench_project_file is the file to use (LUMORA2_BENCH_PROJECT_COPY=<path>
# build/bin/bench_project_file --benchmark_filter=Large copies it out).
# LUMORA2_DATA keeps its value when set; otherwise one fresh data folder serves every start (a
# first start fills its shader cache, as a user's has been filled) and is removed at the end.
# LUMORA2_MEMORY_SMAPS=<folder> keeps each start's /proc/<pid>/smaps there (smaps.empty.<pid>,
# smaps.project.<pid>), to compare mapping by mapping.
set -u
bin="$1"
file="$2"
runs="${3:-2}"
if [ -z "${LUMORA2_DATA:-}" ]; then
  LUMORA2_DATA="$(mktemp -d)"
  trap 'rm -rf "$LUMORA2_DATA"' EXIT
fi
export LUMORA2_DATA
ticks=$(getconf CLK_TCK)

cpu_ticks() {
  local stat
  read -r -a stat <"/proc/$1/stat" 2>/dev/null || return 1
  echo $((stat[13] + stat[14]))
}

# Starts the editor (with the arguments given) and prints its resident kB once it has used no CPU
# for 4 s in a row, then the seconds it took to get there.
idle_resident() {
  local start=$EPOCHREALTIME
  "$bin" "$@" >/dev/null 2>&1 &
  local pid=$!
  local last quiet=0 now
  last=$(cpu_ticks "$pid")
  local settled=""
  for _ in $(seq 1 600); do
    sleep 0.5
    now=$(cpu_ticks "$pid") || break
    # At most one tick in half a second: timers and the idle loop.
    if [ $((now - last)) -le 1 ]; then
      quiet=$((quiet + 1))
    else
      quiet=0
      settled=$EPOCHREALTIME
    fi
    last=$now
    [ "$quiet" -ge 8 ] && break
  done
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  if [ -n "${LUMORA2_MEMORY_SMAPS:-}" ]; then
    local kind=project
    [ $# -eq 0 ] && kind=empty
    cp "/proc/$pid/smaps" "$LUMORA2_MEMORY_SMAPS/smaps.$kind.$pid"
  fi
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
  echo "$rss $(echo "${settled:-$start} - $start" | bc) $(echo "scale=2; $last / $ticks" | bc)"
}

size=$(stat -c %s "$file")
# A first start of each kind: the shader cache and the page cache are warm after it.
idle_resident >/dev/null
idle_resident "$file" >/dev/null
for i in $(seq 1 "$runs"); do
  read -r empty empty_busy empty_cpu < <(idle_resident)
  read -r loaded loaded_busy loaded_cpu < <(idle_resident "$file")
  growth=$(((loaded - empty) * 1024))
  echo "run $i: empty ${empty} kB (busy ${empty_busy} s, cpu ${empty_cpu} s), project ${loaded} kB" \
    "(busy ${loaded_busy} s, cpu ${loaded_cpu} s), growth $(echo "scale=1; $growth / 1000000" | bc) MB" \
    "= $(echo "scale=2; $growth / $size" | bc)x the file ($(echo "scale=1; $size / 1000000" | bc) MB)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
