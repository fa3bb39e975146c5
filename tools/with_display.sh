#!/usr/bin/env bash
# Runs a command on an X display of its own: starts Xvfb on a free display number (Xvfb picks it
# and tells it through -displayfd, so parallel starts never race for a number), runs the command
# with DISPLAY set, then stops the server. The display tests' launcher (CTest runs each test
# process through it), so that they run in parallel without sharing a screen, focus or pointer.
#
#   tools/with_display.sh <program> [arguments...]
#
# Listing the tests of a GoogleTest program needs no display and starts none.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <program> [arguments...]" >&2; exit 2; }
for argument in "$@"; do
  [ "$argument" = --gtest_list_tests ] && exec "$@"
done

screen="${LUMORA2_TEST_SCREEN:-1920x1080x24}"
# The folder carries this script's process id: those of runs that were killed (a time-out kills
# without a trap) go when the next run starts.
for stale in "${TMPDIR:-/tmp}"/lumora2-display.[0-9]*.*; do
  [ -d "$stale" ] || continue
  owner="${stale##*/lumora2-display.}"
  [ -d "/proc/${owner%%.*}" ] || rm -rf "$stale"
done
folder="$(mktemp -d "${TMPDIR:-/tmp}/lumora2-display.$$.XXXXXX")"
server=0
stop() {
  if [ "$server" -gt 0 ]; then
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
  fi
  rm -rf "$folder"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# Without GLX: nothing here draws through the X server's GL (the program renders through EGL without
# a window system), and loading the server's software GL took half of each start's CPU time.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -extension GLX 3> "$folder/display" \
  2> "$folder/server.log" &
server=$!
# Xvfb writes the number once it accepts clients.
for _ in $(seq 1 1000); do
  grep -q '^[0-9][0-9]*$' "$folder/display" 2> /dev/null && break
  if ! kill -0 "$server" 2> /dev/null; then
    echo "with_display: Xvfb did not start:" >&2
    cat "$folder/server.log" >&2
    server=0
    exit 1
  fi
  sleep 0.02
done
if ! grep -q '^[0-9][0-9]*$' "$folder/display"; then
  echo "with_display: Xvfb gave no display number within 20 s" >&2
  exit 1
fi
export DISPLAY=":$(cat "$folder/display")"
unset WAYLAND_DISPLAY XAUTHORITY
"$@"
