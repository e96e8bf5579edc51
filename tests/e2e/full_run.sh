#!/usr/bin/env bash
# A complete run of one program in a real window: every intro skipped by a key, every test
# run to its last frame, Escape on the results screen. Then: status 0, "Screening..." once
# and nothing else on stdout, and the saved screenshot of the profile's size whose seven
# rows, read back from the picture's glyphs, name the tests with results above 0.
# With NO_RESULTS_DIR=1 the run has no "results" folder: status 0, the stderr message, no file.
# Usage: full_run.sh PROGRAM PROFILE SEND_CLOSE_REQUEST
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup

run="$E2E_WORK/run"
mkdir -p "$run"
[ "${NO_RESULTS_DIR:-0}" = 1 ] || mkdir -p "$run/results"

e2e_start "$run" "$PROGRAM"
e2e_window
# Keys during a test do nothing; during an intro they skip it. Press one whenever an intro
# shows, until the results screen appears.
limit=$(( ${FULL_RUN_SECONDS:-1200} * 5 / 2 ))
state=""
for _ in $(seq "$limit"); do
    e2e_alive || e2e_fail "the program ended during the run"
    state=$(e2e_state 2>/dev/null) || state=""
    [ "$state" = results ] && break
    [ "$state" = intro ] && e2e_key space
    sleep 0.4
done
[ "$state" = results ] || e2e_fail "no results screen within ${FULL_RUN_SECONDS:-1200} s"
sleep 1.5  # let the bars grow (64 frames at 20 ms)
e2e_key Escape
e2e_wait_exit 30
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after a completed run"
[ "$(cat "$run/stdout")" = "Screening..." ] || e2e_fail "stdout was '$(cat "$run/stdout")'"
[ "$(wc -l <"$run/stdout")" = 1 ] || e2e_fail "stdout has more than one line"

bmp="$run/results/latest_results_screen.bmp"
if [ "${NO_RESULTS_DIR:-0}" = 1 ]; then
    [ ! -e "$run/results" ] || e2e_fail "the program created the results folder"
    grep -q "^bench565: cannot write results/latest_results_screen.bmp: " "$run/stderr" ||
        e2e_fail "no message about the screenshot: $(cat "$run/stderr")"
    echo "ok: completed run without a results folder -> status 0, '$(cat "$run/stderr")'"
    exit 0
fi

[ -f "$bmp" ] || e2e_fail "no screenshot"
size=$(identify -format '%wx%h' "$bmp")
[ "$size" = "${E2E_W}x${E2E_H}" ] || e2e_fail "screenshot is $size"
python3 "$(dirname "$0")/screen.py" results "$bmp" "$E2E_W" "$E2E_H" >"$run/rows" || e2e_fail "cannot read the screenshot"
names=("BLITTING TEST" "PLASMA" "ROTOZOOMER" "ROTOZOOMER NEAR" "ROTOZOOMER FAR" "RADIAL BLUR" "3D BUNNY")
t=0
while IFS=$'\t' read -r name number; do
    [ "$name" = "${names[$t]}" ] || e2e_fail "row $t reads '$name', expected '${names[$t]}'"
    [[ "$number" =~ ^[0-9]+\.[0-9]$ ]] || e2e_fail "row $t: '$number' is not a result"
    awk -v n="$number" 'BEGIN { exit !(n > 0) }' || e2e_fail "row $t: result $number is not above 0"
    echo "ok: row $t: $name $number"
    t=$((t + 1))
done <"$run/rows"
[ "$t" = 7 ] || e2e_fail "read $t rows"
echo "ok: completed run -> status 0, 'Screening...', ${E2E_W}x${E2E_H} screenshot with 7 results"
