#!/usr/bin/env bash
# Reads the output of a failed build (Ninja's, as tools/build.sh saves it) and, for each source
# that failed inside a unity batch, compiles that source on its own with the batch's flags. One
# that compiles alone clashes with a neighbour of its batch (file-local names defined twice, an
# overload that now has a rival); this says so and names the remedy, so that the error inside a
# generated unity_N_cxx.cxx file is never a riddle.
#
#   tools/unity_hint.sh <build log> [<build folder>]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
log="${1:?usage: $0 <build log> [<build folder>]}"
build="${2:-${LUMORA2_BUILD_DIR:-$root/build}}"
[ -f "$log" ] || exit 0

found=0
# Ninja prints "FAILED: <object>" and then the command line that failed.
while IFS= read -r command; do
  batch=$(printf '%s\n' "$command" | grep -o -- '-c [^ ]*/Unity/unity_[0-9]*_cxx\.cxx' | cut -c4-)
  [ -n "$batch" ] || continue
  case "$batch" in /*) ;; *) batch="$build/$batch" ;; esac
  [ -f "$batch" ] || continue
  # The batch's own sources that the compiler reported an error in.
  mapfile -t members < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$batch")
  for source in "${members[@]}"; do
    grep -q -F -- "$source:" "$log" || continue
    grep -F -- "$source:" "$log" | grep -q ': error: ' || continue
    found=1
    alone=$(printf '%s\n' "$command" | sed -e 's| -o [^ ]*| |' -e "s| -c [^ ]*/Unity/unity_[0-9]*_cxx\\.cxx| -fsyntax-only $source|")
    relative="${source#"$root"/}"
    if (cd "$build" && sh -c "$alone") > /dev/null 2>&1; then
      # The batch's other files that the compiler's notes point at (the first definitions).
      rivals=()
      for other in "${members[@]}"; do
        [ "$other" != "$source" ] && grep -F -- "$other:" "$log" | grep -q ': note: ' && rivals+=("${other#"$root"/}")
      done
      echo
      echo "unity: $relative compiles on its own but not in its batch $batch:"
      echo "unity:   it clashes with ${rivals[*]:-another file of that batch} (see the errors above). Give the"
      echo "unity:   clashing file-local name a name of its own, or add \"$relative\" to"
      echo "unity:   LUMORA_UNITY_EXCLUDED in cmake/Lumora.cmake (README, Build: a file that clashes)."
    else
      echo
      echo "unity: $relative fails on its own too (not a batch clash): mend the error above."
    fi
  done
done < <(grep -A1 '^FAILED: .*/Unity/unity_[0-9]*_cxx\.cxx\.o' "$log" | grep -v '^FAILED: \|^--$')
[ "$found" -eq 1 ] || exit 0
