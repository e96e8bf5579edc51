#!/usr/bin/env bash
# One program in a real window: its size, Escape during a test then on the results screen,
# the close request during an intro, a test and the results screen, arguments ignored,
# and the stop when SDL's video driver cannot start.
# A key press or close request meant for the first test can land after it is over on a fast
# machine; every case then checks the legal outcome that followed (see lib.sh).
# Usage: smoke.sh PROGRAM PROFILE SEND_CLOSE_REQUEST
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup

# Escape during a test shows the results; Escape there ends the program. Arguments are ignored.
e2e_start "$E2E_WORK/escape" "$PROGRAM" --help -x 42 results
e2e_window
geometry=$(xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "${E2E_W}x${E2E_H}" ] || e2e_fail "window is $geometry, expected ${E2E_W}x${E2E_H}"
mkdir -p "$E2E_RUN/results"
e2e_escape_during_test 0 1200
if e2e_alive; then
    e2e_key Escape
    e2e_wait_exit 30
fi
e2e_check_outcome
echo "ok: ${E2E_W}x${E2E_H} window; skip intro, Escape, Escape -> status 0, $E2E_OUTCOME run checked (with arguments)"

# The close request during an intro lets the intro run on; the program ends after it. The
# first intro alone lasts at least 279 x 20 ms after the program starts, however fast the
# machine: a close request sent within 5 s of the start must find the program still running
# 5.5 s after it.
start=$EPOCHREALTIME
e2e_start "$E2E_WORK/close-intro" "$PROGRAM"
e2e_window
e2e_wait_state intro 120
sent=$EPOCHREALTIME
e2e_close
if awk -v s="$start" -v c="$sent" 'BEGIN { exit !(c - s < 5.0) }'; then
    while awk -v s="$start" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n - s < 5.5) }'; do
        e2e_alive || e2e_fail "the close request ended the intro early"
        sleep 0.1
    done
    ran_on="the intro ran on"
else
    ran_on="sent too late to tell whether the intro ran on"
fi
e2e_wait_exit 120
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request during an intro"
[ ! -s "$E2E_RUN/stdout" ] || e2e_fail "unexpected output: $(cat "$E2E_RUN/stdout")"
echo "ok: close request during an intro -> $ran_on, then status 0"

# The close request during a test ends the run (if the test is over first, it comes during
# the next intro, which then runs to its end before the program stops).
e2e_start "$E2E_WORK/close-test" "$PROGRAM"
e2e_window
e2e_skip_intros_through 0 1200
sleep 0.15
e2e_close
e2e_wait_exit 120
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request during a test"
[ ! -s "$E2E_RUN/stdout" ] || e2e_fail "unexpected output: $(cat "$E2E_RUN/stdout")"
echo "ok: close request during a test -> status 0"

# The close request on the results screen ends it.
e2e_start "$E2E_WORK/close-results" "$PROGRAM"
e2e_window
mkdir -p "$E2E_RUN/results"
e2e_escape_during_test 0 1200
if e2e_alive; then
    e2e_close
    e2e_wait_exit 30
fi
e2e_check_outcome
echo "ok: close request on the results screen ($E2E_OUTCOME run) -> status 0"

# When SDL's video driver cannot start (here: X11 without a display) the program stops at
# once with a clear message and status 1.
mkdir -p "$E2E_WORK/nodisplay"
(cd "$E2E_WORK/nodisplay" && env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$PROGRAM" \
    >"$E2E_WORK/nodisplay/stdout" 2>"$E2E_WORK/nodisplay/stderr")
status=$?
[ "$status" = 1 ] || e2e_fail "exit status $status without a display, expected 1"
grep -q "^bench565: cannot initialise SDL: " "$E2E_WORK/nodisplay/stderr" ||
    e2e_fail "no clear message without a display: $(cat "$E2E_WORK/nodisplay/stderr")"
echo "ok: no X display -> '$(cat "$E2E_WORK/nodisplay/stderr")', status 1"
