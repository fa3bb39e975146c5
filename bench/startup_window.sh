#!/usr/bin/env bash
# Start-up of the editor: the time from exec to the main window being mapped, the CPU time spent
# by then, and the idle resident memory and thread count 3 s later. Needs an X display, so run it
# under xvfb-run:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup_window.sh build/bin/lumora2 [RUNS]
# LUMORA2_DATA keeps its value when set; otherwise each invocation uses a fresh data folder, removed
# at its end.
set -u
bin="$1"
runs="${2:-3}"
if [ -z "${LUMORA2_DATA:-}" ]; then
  LUMORA2_DATA="$(mktemp -d)"
  trap 'rm -rf "$LUMORA2_DATA"' EXIT
fi
export LUMORA2_DATA
ticks=$(getconf CLK_TCK)
for i in $(seq 1 "$runs"); do
  # The map is seen as the X server's own event: polling with `xdotool search --sync` looks only
  # every half second (every start rounded up to the next half second), and a fast poll would take
  # the cores and the server's time from the program it measures.
  coproc WATCH { exec stdbuf -oL xev -root -event substructure; }
  sleep 0.5 # xev has selected the root window's events
  start=$EPOCHREALTIME
  "$bin" >/dev/null 2>&1 &
  pid=$!
  mapped=""
  while [ -z "$mapped" ] && read -r -t 30 -u "${WATCH[0]}" line; do
    [[ "$line" == MapNotify* ]] || continue
    read -r -t 5 -u "${WATCH[0]}" detail || break
    # Builtins only until the CPU time is read: a fork here would be counted as start-up.
    at=$EPOCHREALTIME
    read -r -a stat <"/proc/$pid/stat"
    window=$(sed -n 's/.*, window \(0x[0-9a-f]*\),.*/\1/p' <<<"$detail")
    if [[ "$(xdotool getwindowname "$((window))" 2>/dev/null)" == *"Lumora Pelvan2"* ]]; then
      mapped=$at
      cpu=$(echo "scale=2; (${stat[13]} + ${stat[14]}) / $ticks" | bc)
    fi
  done
  kill "$WATCH_PID" 2>/dev/null
  wait "$WATCH_PID" 2>/dev/null
  if [ -z "$mapped" ]; then
    echo "run $i: no window was mapped" >&2
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    exit 1
  fi
  sleep 3
  rss=$(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
  threads=$(awk '/Threads/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid"
  echo "run $i: window $(echo "$mapped - $start" | bc) s (cpu ${cpu} s), idle ${rss} MB, ${threads} threads"
done
