#!/usr/bin/env bash
# Instructions per pixel (per frame for the bunny) of every draw function, counted by
# valgrind's callgrind over a fixed range of each test's frames: the test's first FRAMES
# frames as the benchmark draws them, through the companion command's headless run. Only the
# draw function and what it calls are counted, not start-up or the run around it. The counts
# do not depend on the machine's load, so they show every change to a loop truly. The last
# row is one turn of the main loop without the drawing and SDL_Flip (drawTurn, as
# benchmarks/main_loop_benchmark.cpp runs it), per turn.
#
#   benchmarks/instructions.sh [BUILD_DIR]      (FRAMES=8 by default; BUNNY_FRAMES=4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
frames=${FRAMES:-8}
bunny_frames=${BUNNY_FRAMES:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tests=(renderFill renderPlasma renderRotozoomer renderRotozoomerNear renderRotozoomerFar renderRadialBlur renderBunny)
declare -A size=([handheld]=$((320 * 240)) [desktop]=$((640 * 480)))

count() {  # profile test-index function frames -> instructions
    local profile=$1 index=$2 function=$3 n=$4 out="$work/$1.$2.out"
    SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$out" \
        --toggle-collect="$function(*" --dump-instr=no \
        "$build/run/benchcli_$profile" run --tests "$index" --frames "$n" --data "$root/data" \
        >/dev/null 2>"$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }
    callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }'
}

printf '| draw function | handheld (320x240) | desktop (640x480) | unit |\n|---|---|---|---|\n'
for index in "${!tests[@]}"; do
    function=${tests[$index]}
    row="| $function |"
    for profile in handheld desktop; do
        if [ "$function" = renderBunny ]; then
            total=$(count "$profile" "$index" "$function" "$bunny_frames")
            row="$row $(awk -v t="$total" -v n="$bunny_frames" 'BEGIN { printf "%.0f", t / n }') |"
        else
            total=$(count "$profile" "$index" "$function" "$frames")
            row="$row $(awk -v t="$total" -v n="$frames" -v p="${size[$profile]}" 'BEGIN { printf "%.2f", t / n / p }') |"
        fi
    done
    if [ "$function" = renderBunny ]; then unit="per frame"; else unit="per pixel"; fi
    echo "$row $unit |"
done

turns() {  # profile -> instructions per drawTurn call
    local profile=$1 out="$work/$1.turn.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='drawTurn(*' --dump-instr=no \
        "$build/run/benchmarks_$profile" --benchmark_filter='^BM_MainLoopTurn$' --benchmark_min_time=0.2 \
        >/dev/null 2>"$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }
    callgrind_annotate --tree=caller "$out" 2>/dev/null | awk '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        /< .*BM_MainLoopTurn/ { if (match($0, /\(([0-9,]+)x\)/)) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", c); calls += c } }
        END { printf "%.0f", total / calls }'
}
echo "| main-loop turn (drawTurn) | $(turns handheld) | $(turns desktop) | per turn |"
