#!/usr/bin/env bash
# Escape during test K: every intro up to K's skipped by a key, Escape once test K draws, then
# Escape on the results screen. Then: status 0, nothing on stdout, no screenshot.
# Usage: escape_during_test.sh PROGRAM PROFILE SEND_CLOSE_REQUEST K
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
K=$4
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup

e2e_start "$E2E_WORK/run" "$PROGRAM"
mkdir -p "$E2E_RUN/results"
e2e_window
# Test k starts when intro k ends: count the intros, skipping each with a key. The Escape
# follows 0.3 s after the key that ends intro K (an intro ends within a frame of 20 ms of the
# key, and the shortest test, the handheld bunny, lasts longer than a second), without waiting
# to see the test drawn, which a short test could finish first.
intros=0
state=""
for _ in $(seq 1500); do
    e2e_alive || e2e_fail "the program ended before test $K"
    state=$(e2e_state 2>/dev/null) || state=""
    if [ "$state" = intro ]; then
        e2e_key space
        intros=$((intros + 1))
        [ "$intros" -gt "$K" ] && break
        e2e_skip_to_test 60
    elif [ "$state" = results ]; then
        e2e_fail "the schedule ended before test $K was seen"
    fi
    sleep 0.4
done
[ "$intros" -gt "$K" ] || e2e_fail "test $K never started"
sleep 0.3
e2e_key Escape
e2e_wait_state results 60
e2e_key Escape
e2e_wait_exit 30
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
[ ! -s "$E2E_RUN/stdout" ] || e2e_fail "stdout: $(cat "$E2E_RUN/stdout")"
[ -z "$(ls -A "$E2E_RUN/results")" ] || e2e_fail "a run cut short saved $(ls "$E2E_RUN/results")"
echo "ok: Escape during test $K -> results, Escape -> status 0, no output, no file"
