#!/usr/bin/env bash
# How far two default runs of one build on one machine agree: pairs of runs back to back, each
# run pinned to one core, several pairs at once on different cores, for both profiles; then
# per pair the ratios, the flags, the load and compare's verdicts (benchmarks/pairs_summary.py).
#
#   benchmarks/pairs.sh OUT_DIR [PAIRS] [CORES] [BUILD_DIR]   (default 10 pairs, cores "1 2 3 4")
#
# OUT_DIR gets PROFILE-N-a.json and PROFILE-N-b.json, each with a .time file (the run's seconds).
# The runs keep the calibration loop's best in OUT_DIR/state, so that a set starts afresh: its
# first run sets the machine's kept best, as a machine's first run does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
pairs=${2:-10}
read -r -a cores <<<"${3:-1 2 3 4}"
build=$(cd "${4:-$root/build}" && pwd)
mkdir -p "$out"
export XDG_STATE_HOME
XDG_STATE_HOME=$(cd "$out" && pwd)/state

run() {  # core profile file
    local start end
    start=$(date +%s.%N)
    taskset -c "$1" "$build/run/benchcli_$2" run --data "$root/data" --json "$3" >"$3.txt" 2>"$3.err"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }' >"$3.time"
}

lane() {  # lane index: pairs lane, lane + lanes, ... of each profile, back to back on its core
    local k=$1 core=${cores[$1]} profile n
    for profile in handheld desktop; do
        for ((n = k; n < pairs; n += ${#cores[@]})); do
            run "$core" "$profile" "$out/$profile-$n-a.json"
            run "$core" "$profile" "$out/$profile-$n-b.json"
        done
    done
}

for k in "${!cores[@]}"; do lane "$k" & done
wait
/usr/bin/python3 "$root/benchmarks/pairs_summary.py" "$out" "$pairs"
