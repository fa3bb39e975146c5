#!/usr/bin/env bash
# What each part of a simple composition costs per frame in the output job: a 1920 x 1080 scene
# rendered by bench_render with only the background, the background and a still (1280 x 720 at
# 75 %), the background and a 96 px bold title, and all three. Each project is rendered for 20 and
# for 300 frames; the difference divided by 280 leaves out start-up and the first frames (shader
# builds, decoding, kept images), so the figures are the steady cost of a frame: the wall time and
# the CPU time of all threads (the rasteriser's among them).
#   bench/frame_cost.sh build/bin/bench_render [RUNS] [OTHER_BENCH_RENDER...]
# With more than one program (an old and a new build, say) each run measures every project with
# each program in turn, so that the load of a shared machine falls on all of them alike.
# Prints one line per run, program and project, and for each program and project the median over
# the runs and the fastest run (the one the machine disturbed least).
set -u
bins=("${1:-build/bin/bench_render}")
runs="${2:-3}"
[ $# -gt 2 ] && bins+=("${@:3}")
for bin in "${bins[@]}"; do
  [ -x "$bin" ] || { echo "no bench_render at $bin"; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed to make the still"; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LUMORA2_DATA="$dir/data"
mkdir -p "$LUMORA2_DATA"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720 -frames:v 1 "$dir/still.png"

crlf() { printf '%s\r\n' "$@"; }
project() { # name, then the parts: background still title
  local name=$1
  shift
  {
    crlf '[project]' "file=$dir/$name.lmp2" 'display.scene=0' '[scene.0]' 'scene=0' 'name=Root' \
      'video.width=1920' 'video.height=1080' 'video.rate=30' 'video.scale=1' 'audio.rate=48000'
    local layer=0 part
    for part in "$@"; do
      crlf "[$layer]" "layer=$layer" 'frame=0,299' "[$layer.0]"
      case $part in
        background) crlf 'effect.name=図形' '図形の種類=背景' '色=203040' "[$layer.1]" 'effect.name=標準描画' ;;
        still) crlf 'effect.name=画像ファイル' "ファイル=$dir/still.png" "[$layer.1]" 'effect.name=標準描画' \
          'X=0.00' 'Y=0.00' '拡大率=75.000' '透明度=0.00' ;;
        title) crlf 'effect.name=テキスト' 'サイズ=96.00' '文字色=ffffff' '文字揃え=中央揃え[中]' 'B=1' \
          'テキスト=Lumora Pelvan2 title' "[$layer.1]" 'effect.name=標準描画' 'Y=388.00' ;;
      esac
      layer=$((layer + 1))
    done
  } >"$dir/$name.lmp2"
}
project background background
project still background still
project title background title
project all background still title

# Wall seconds of the job and CPU seconds of the process (user and system, all threads).
measure() { # program project frames
  local out cpu
  TIMEFORMAT='%U %S'
  cpu=$( { time "$1" --project "$dir/$2.lmp2" --frames "$3" >"$dir/out" 2>/dev/null; } 2>&1)
  out=$(tail -n 1 "$dir/out" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  echo "${out:-0} $(awk -v u="${cpu% *}" -v s="${cpu#* }" 'BEGIN{print u + s}')"
}

# Names the program at the start of a line when there are several.
label() { [ ${#bins[@]} -gt 1 ] && echo "$1 "; }

declare -A wall cpu
for run in $(seq "$runs"); do
  for name in background still title all; do
    for bin in "${bins[@]}"; do
      read -r w20 c20 <<<"$(measure "$bin" "$name" 20)"
      read -r w300 c300 <<<"$(measure "$bin" "$name" 300)"
      w=$(awk -v a="$w20" -v b="$w300" 'BEGIN{printf "%.2f", (b - a) * 1000 / 280}')
      c=$(awk -v a="$c20" -v b="$c300" 'BEGIN{printf "%.2f", (b - a) * 1000 / 280}')
      echo "run $run $(label "$bin")$name wall=${w} ms cpu=${c} ms per frame (load $(cut -d' ' -f1 /proc/loadavg))"
      wall["$bin|$name"]="${wall["$bin|$name"]:-} $w"
      cpu["$bin|$name"]="${cpu["$bin|$name"]:-} $c"
    done
  done
done
median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
fastest() { tr ' ' '\n' | sed '/^$/d' | sort -n | head -n 1; }
for bin in "${bins[@]}"; do
  for name in background still title all; do
    echo "$(label "$bin")$name median: wall=$(echo "${wall["$bin|$name"]}" | median) ms" \
      "cpu=$(echo "${cpu["$bin|$name"]}" | median) ms per frame; fastest run: wall=$(echo "${wall["$bin|$name"]}" | fastest) ms"
  done
done
