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
    case "$state" in intro*) e2e_key space ;; esac
    sleep 0.4
done
[ "$state" = results ] || e2e_fail "no results screen within ${FULL_RUN_SECONDS:-1200} s"
python3 "$(dirname "$0")/screen.py" results-window "$E2E_WINDOW" "$E2E_W" "$E2E_H" >"$E2E_WORK/rows" ||
    e2e_fail "cannot read the results screen"
[ "$(e2e_classify_rows 7 <"$E2E_WORK/rows")" = completed ] ||
    e2e_fail "the results screen shows: $(tr '\t\n' ' ;' <"$E2E_WORK/rows")"
e2e_key Escape
e2e_wait_exit 30

if [ "${NO_RESULTS_DIR:-0}" = 1 ]; then
    [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after a completed run"
    [ "$(cat "$run/stdout")" = "Screening..." ] || e2e_fail "stdout was '$(cat "$run/stdout")'"
    [ ! -e "$run/results" ] || e2e_fail "the program created the results folder"
    grep -q "^bench565: cannot write results/latest_results_screen.bmp: " "$run/stderr" ||
        e2e_fail "no message about the screenshot: $(cat "$run/stderr")"
    echo "ok: completed run without a results folder -> status 0, '$(cat "$run/stderr")'"
    exit 0
fi
e2e_check_completed
while IFS=$'\t' read -r name number; do echo "ok: $name $number"; done <"$E2E_WORK/saved-rows"
echo "ok: completed run -> status 0, 'Screening...', ${E2E_W}x${E2E_H} screenshot with 7 results"
