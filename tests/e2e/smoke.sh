#!/usr/bin/env bash
# One program in a real window: its size, Escape during a test then on the results screen,
# the close request during an intro, a test and the results screen, arguments ignored,
# and the stop when SDL's video driver cannot start.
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
e2e_wait_state intro 60
e2e_skip_to_test 60
e2e_key Escape
e2e_wait_state results 60
e2e_key Escape
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after Escape on the results screen"
[ ! -s "$E2E_RUN/stdout" ] || e2e_fail "unexpected output: $(cat "$E2E_RUN/stdout")"
[ ! -e "$E2E_RUN/results" ] || e2e_fail "a run cut short wrote results"
echo "ok: ${E2E_W}x${E2E_H} window; skip intro, Escape, Escape -> status 0, no output (with arguments)"

# The close request during an intro lets the intro run on; the program ends after it.
e2e_start "$E2E_WORK/close-intro" "$PROGRAM"
e2e_window
e2e_wait_state intro 60
e2e_close
sleep 1
e2e_alive || e2e_fail "the close request ended the intro early"
e2e_wait_exit 30
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request during an intro"
echo "ok: close request during an intro -> intro runs on, then status 0"

# The close request during a test ends the run.
e2e_start "$E2E_WORK/close-test" "$PROGRAM"
e2e_window
e2e_skip_to_test 60
e2e_close
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request during a test"
echo "ok: close request during a test -> status 0"

# The close request on the results screen ends it.
e2e_start "$E2E_WORK/close-results" "$PROGRAM"
e2e_window
e2e_skip_to_test 60
e2e_key Escape
e2e_wait_state results 60
e2e_close
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request on the results screen"
echo "ok: close request on the results screen -> status 0"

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
