#!/usr/bin/env bash
# tools/check_layering.sh [TREE]: checks TREE, by default the source tree this script is in.
#
# Fails when a source of a library folder includes a header of a folder that its library does not
# link, directly or through the libraries it links (the DEPS of lumora_library and the
# target_link_libraries lines of the folders' CMakeLists.txt files), or when those links form a
# cycle between folders. A folder without a CMakeLists.txt of its own (render/cache, media/resource)
# belongs to the nearest folder above it that has one. The i386 host programs (hosts/) compile the
# foundation files they need themselves and are left out; so are tests/ and bench/. Headers of
# folders that hold no library (shaders/, the build's generated files) are not checked.
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root"
# The tracked files whose names match the patterns (every such file outside build/ without git).
tracked() {
  if [ -e .git ]; then
    git ls-files "$@"
    return
  fi
  local pattern names=(-false)
  for pattern in "$@"; do names+=(-o -name "${pattern##*/}"); done
  find . -path ./build -prune -o \( "${names[@]}" \) -print | sed 's|^\./||'
}

# One line per quoted include of a library folder's source: "INC <file>:<line> <included path>".
includes() {
  tracked '*.cpp' '*.h' '*.c' | { grep -Ev '^(tests|bench|hosts|tools)/' || true; } | tr '\n' '\0' |
    { xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/[^"]*"' || true; } |
    sed -E 's/^([^:]*:[0-9]*):.*"([^"]*)".*/INC \1 \2/'
}

# The folders' CMakeLists.txt files are read first (each a library folder when it makes a library),
# then the include lines from the standard input.
mapfile -t cmake_files < <(tracked '*CMakeLists.txt' | grep -Ev '^(tests|bench|hosts)/' | grep /)
includes | awk '
  # The folder that owns a path: the longest library folder it lies in.
  function owner(path,    best, folder) {
    best = ""
    for (folder in isFolder)
      if ((path == folder || index(path, folder "/") == 1) && length(folder) > length(best)) best = folder
    return best
  }
  # The libraries a CMakeLists.txt makes and links; comments removed, calls may span lines.
  function readLinks(folder, text,    call, words, count, i) {
    while (match(text, /(lumora_library|add_library|target_link_libraries)[ \t]*\([^)]*\)/)) {
      call = substr(text, RSTART, RLENGTH)
      text = substr(text, RSTART + RLENGTH)
      gsub(/[()]/, " ", call)
      count = split(call, words, /[ \t]+/)
      if (words[1] != "target_link_libraries") {
        folderOf[words[2]] = folder
        isFolder[folder] = 1
      }
      for (i = 3; i <= count; ++i)
        if (words[i] !~ /^(DEPS|PUBLIC|PRIVATE|INTERFACE|STATIC|SHARED|OBJECT|)$/) deps[words[2]] = deps[words[2]] " " words[i]
    }
  }
  FILENAME != "-" {
    if (FNR == 1) {
      if (cmakeFolder != "") readLinks(cmakeFolder, cmakeText)
      cmakeFolder = FILENAME
      sub(/\/CMakeLists\.txt$/, "", cmakeFolder)
      cmakeText = ""
    }
    sub(/#.*/, "")
    cmakeText = cmakeText " " $0
    next
  }
  FNR == 1 && cmakeFolder != "" { readLinks(cmakeFolder, cmakeText); cmakeFolder = "" }
  $1 == "INC" { site[++n] = $2; header[n] = $3; next }
  END {
    if (cmakeFolder != "") readLinks(cmakeFolder, cmakeText)
    # Each folder reaches the folders of every library that its own libraries link, transitively.
    for (library in folderOf) {
      delete seen
      count = 0
      stack[++count] = library
      while (count > 0) {
        current = stack[count--]
        split(deps[current], linked, " ")
        for (i in linked) {
          next_ = linked[i]
          if (!(next_ in folderOf) || (next_ in seen)) continue
          seen[next_] = 1
          stack[++count] = next_
          reaches[folderOf[library], folderOf[next_]] = 1
        }
      }
    }
    # Two folders that reach each other form a cycle (the libraries of one folder linking each other,
    # as media links media_audio, form none).
    bad = 0
    for (a in isFolder)
      for (b in isFolder)
        if (a < b && (a, b) in reaches && (b, a) in reaches) {
          print "layering: the folders " a "/ and " b "/ link each other"
          bad = 1
        }
    for (i = 1; i <= n; ++i) {
      split(site[i], at, ":")
      from = owner(at[1])
      to = owner(header[i])
      if (from == "" || from == to) continue
      if (to == "") {
        if (header[i] ~ /^(tests|bench)\//) {
          print "layering: " site[i] " includes " header[i] ", a test file"
          bad = 1
        }
        continue
      }
      if (!((from, to) in reaches)) {
        print "layering: " site[i] " includes " header[i] ", but " from "/ does not link " to "/ (its CMakeLists.txt)"
        bad = 1
      }
    }
    if (bad) exit 1
    print "layering: every include follows the folders'\'' links (" n " includes)"
  }' "${cmake_files[@]}" -
