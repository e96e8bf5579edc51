#!/usr/bin/env bash
# Instructions and data reads per pixel (per frame for the bunny) of every draw function,
# counted by valgrind's callgrind (reads: each load instruction, whatever its width) over a
# fixed range of each test's frames, as the benchmark draws them, through the companion
# command's headless run (one pass, no repeats). The run also draws the checkpoint pictures
# it verifies before timing, so each test is counted twice, over its first FRAMES frames and
# over its first 2 x FRAMES, and the difference, the frames FRAMES + 1 .. 2 x FRAMES, is what
# the table shows. Only the draw function and what it calls are counted, not start-up or the
# run around it. The counts
# do not depend on the machine's load, so they show every change to a loop truly. The last
# row is one turn of the main loop without the drawing and SDL_Flip (drawTurn, as
# benchmarks/main_loop_benchmark.cpp runs it), per turn. The table's first column names the
# Debian release of this machine, whose compiler made the programs.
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

count() {  # profile test-index function frames -> "instructions reads"
    local profile=$1 index=$2 function=$3 n=$4 out="$work/$1.$2.out"
    # The checkpoints are drawn in the command, the timed frames in its one worker process:
    # both traced, their counts added.
    SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$out.%p" --trace-children=yes \
        --toggle-collect="$function(*" --dump-instr=no --cache-sim=yes \
        "$build/run/benchcli_$profile" run --tests "$index" --frames "$n" --workers 1 --max-workers 1 --min-seconds 0 \
        --data "$root/data" \
        >/dev/null 2>"$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }
    for file in "$out".*; do
        callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", ""); print $1, $3; exit }'
        rm -f "$file"
    done | awk '{ i += $1; r += $2 } END { print i, r }'
}

# The counts depend on the compiler, so the table names the release whose compiler made them.
release=$(. /etc/os-release && echo "Debian ${VERSION_ID:-${VERSION_CODENAME:-unknown}}")
printf '| draw function (%s) | handheld instructions | handheld reads | desktop instructions | desktop reads | unit |\n' "$release"
printf '|---|---|---|---|---|---|\n'
for index in "${!tests[@]}"; do
    function=${tests[$index]}
    row="| $function |"
    for profile in handheld desktop; do
        if [ "$function" = renderBunny ]; then
            n=$bunny_frames pixels=1 format=%.0f
        else
            n=$frames pixels=${size[$profile]} format=%.2f
        fi
        read -r instructions1 reads1 < <(count "$profile" "$index" "$function" "$n")
        read -r instructions2 reads2 < <(count "$profile" "$index" "$function" $((2 * n)))
        instructions=$((instructions2 - instructions1)) reads=$((reads2 - reads1))
        row="$row $(awk -v t="$instructions" -v n="$n" -v p="$pixels" -v f="$format" 'BEGIN { printf f, t / n / p }') |"
        row="$row $(awk -v t="$reads" -v n="$n" -v p="$pixels" -v f="$format" 'BEGIN { printf f, t / n / p }') |"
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
echo "| main-loop turn (drawTurn) | $(turns handheld) | | $(turns desktop) | | per turn |"
