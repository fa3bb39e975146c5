#!/usr/bin/env bash
# Start-up of the editor: the time from exec to the main window being mapped, the CPU time spent
# by then, and the idle resident memory and thread count 3 s later. Needs an X display, so run it
# under xvfb-run:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup_window.sh build/bin/lumora2 [RUNS]
# LUMORA2_DATA keeps its value when set; otherwise each invocation uses a fresh data folder.
set -u
bin="$1"
runs="${2:-3}"
export LUMORA2_DATA="${LUMORA2_DATA:-$(mktemp -d)}"
ticks=$(getconf CLK_TCK)
for i in $(seq 1 "$runs"); do
  start=$(date +%s.%N)
  "$bin" >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "Lumora Pelvan2" >/dev/null
  mapped=$(date +%s.%N)
  cpu=$(awk -v t="$ticks" '{printf "%.2f", ($14 + $15) / t}' "/proc/$pid/stat")
  sleep 3
  rss=$(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
  threads=$(awk '/Threads/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid"
  echo "run $i: window $(echo "$mapped - $start" | bc) s (cpu $cpu s), idle ${rss} MB, ${threads} threads"
done
