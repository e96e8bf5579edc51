#!/usr/bin/env bash
# One program in a real window: its size, Escape during a test then on the results screen,
# the close request during an intro, a test and the results screen, arguments ignored;
# the stop when SDL's video driver cannot start, and when SDL falls back to a driver that
# cannot be seen; a driver asked for used as asked.
# A key press or close request meant for the first test can land after it is over on a fast
# machine; every case then checks the legal outcome that followed (see lib.sh).
# Usage: smoke.sh PROGRAM PROFILE SEND_CLOSE_REQUEST
# With E2E_SDL_LIBRARY_DIR set, the program must load its SDL library from that folder.
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup
e2e_check_sdl_library "$PROGRAM"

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

# With no display and no driver asked for, SDL falls back to a driver that draws with characters
# on the terminal (the classic library's caca) or nowhere (sdl12-compat's offscreen). The
# program stops with a message naming it, before it touches the terminal: run on a terminal of
# its own (a pseudo-terminal from script), with every display and the framebuffer console out
# of reach, the terminal shows the message and not one escape sequence.
mkdir -p "$E2E_WORK/fallback"
fallback_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_FBDEV=/nonexistent)
(cd "$E2E_WORK/fallback" && "${fallback_env[@]}" timeout -k 5 20 script -qec "$(printf '%q' "$PROGRAM")" /dev/null \
    </dev/null >"$E2E_WORK/fallback/terminal" 2>&1)
status=$?
[ "$status" = 1 ] || e2e_fail "exit status $status on a terminal without a display, expected 1:" \
    "$(cat -v "$E2E_WORK/fallback/terminal")"
fallback_message='^bench565: no display: SDL fell back to its "(aalib|caca|dummy|offscreen)" video driver, .*xvfb-run -s "-screen 0 1024x768x24" '
tr -d '\r' <"$E2E_WORK/fallback/terminal" | grep -Eq "$fallback_message" ||
    e2e_fail "no clear message on a terminal without a display: $(cat -v "$E2E_WORK/fallback/terminal")"
! grep -q $'\e' "$E2E_WORK/fallback/terminal" ||
    e2e_fail "the program wrote escape sequences to the terminal: $(cat -v "$E2E_WORK/fallback/terminal")"
# The same without a terminal: the message on stderr, nothing on stdout.
(cd "$E2E_WORK/fallback" && "${fallback_env[@]}" timeout -k 5 20 "$PROGRAM" </dev/null \
    >"$E2E_WORK/fallback/stdout" 2>"$E2E_WORK/fallback/stderr")
status=$?
[ "$status" = 1 ] || e2e_fail "exit status $status without a display, expected 1"
grep -Eq "$fallback_message" "$E2E_WORK/fallback/stderr" ||
    e2e_fail "no clear message without a display: $(cat "$E2E_WORK/fallback/stderr")"
[ ! -s "$E2E_WORK/fallback/stdout" ] || e2e_fail "stdout without a display: $(cat -v "$E2E_WORK/fallback/stdout")"
echo "ok: no display, no driver asked for -> '$(grep -E "$fallback_message" "$E2E_WORK/fallback/stderr")', status 1"

# A driver asked for is used as asked, even one that shows nothing: with SDL_VIDEODRIVER=dummy
# the program runs, still in its first intro (at least 279 x 20 ms) when it is stopped after 3 s.
mkdir -p "$E2E_WORK/asked"
cp "$(dirname "$PROGRAM")"/*.bin "$(dirname "$PROGRAM")"/*.3do "$E2E_WORK/asked/"
(cd "$E2E_WORK/asked" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy timeout -k 30 3 "$PROGRAM" \
    </dev/null >"$E2E_WORK/asked/stdout" 2>"$E2E_WORK/asked/stderr")
status=$?
[ "$status" = 124 ] || e2e_fail "exit status $status with SDL_VIDEODRIVER=dummy, expected it running after 3 s:" \
    "$(cat "$E2E_WORK/asked/stderr")"
! grep -q "no display" "$E2E_WORK/asked/stderr" || e2e_fail "SDL_VIDEODRIVER=dummy refused: $(cat "$E2E_WORK/asked/stderr")"
echo "ok: SDL_VIDEODRIVER=dummy -> used as asked, still running after 3 s"
