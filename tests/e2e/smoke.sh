#!/usr/bin/env bash
# Smoke test of one program in a real window: its size, Escape during a test then on the
# results screen, the close request, and that arguments change nothing.
# Usage: smoke.sh PROGRAM PROFILE SEND_CLOSE_REQUEST
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
. "$(dirname "$0")/lib.sh"

case "$PROFILE" in
handheld) SIZE="320x240" ;;
desktop) SIZE="640x480" ;;
*) e2e_fail "unknown profile $PROFILE" ;;
esac

e2e_setup

# Escape during a test shows the results; Escape there ends the program. Arguments are ignored.
e2e_start "$E2E_WORK/escape" "$PROGRAM" --help -x 42 results
e2e_window
geometry=$(xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "$SIZE" ] || e2e_fail "window is $geometry, expected $SIZE"
e2e_key Escape
sleep 1
e2e_alive || e2e_fail "the first Escape ended the program; it should show the results screen"
e2e_key Escape
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after Escape on the results screen"
[ ! -s "$E2E_RUN/stdout" ] || e2e_fail "unexpected output: $(cat "$E2E_RUN/stdout")"
echo "ok: $SIZE window; Escape, Escape -> status 0 (with arguments)"

# The close request during a test ends the run.
e2e_start "$E2E_WORK/close-test" "$PROGRAM"
e2e_window
sleep 0.5
e2e_close
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after the close request during a test"
echo "ok: close request during a test -> status 0"

# The close request on the results screen ends it.
e2e_start "$E2E_WORK/close-results" "$PROGRAM"
e2e_window
e2e_key Escape
sleep 0.5
e2e_alive || e2e_fail "Escape during a test ended the program"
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
