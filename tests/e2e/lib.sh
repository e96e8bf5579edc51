# Helpers for driving a program in a real window under Xvfb with real key presses.
# Source it; call e2e_setup first. Every wait is bounded.

# E2E_DEPTH sets the X server's colour depth (default 24 bits).
e2e_setup() {
    E2E_WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
    # Each test has an X server of its own, on a display number picked at random from a high
    # range, so that servers started at the same moment (by other tests, or other checkouts)
    # do not meet on one number. The server's lock file must name our server, and it must
    # answer, before the test goes on. -noreset: by default the server resets whenever its last
    # client leaves, and a program connecting during that reset is refused.
    local attempt n
    for attempt in $(seq 20); do
        n=$(( 200 + RANDOM % 700 ))
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "1024x768x${E2E_DEPTH:-24}" -nolisten tcp -noreset >"$E2E_WORK/xvfb.log" 2>&1 &
        E2E_XVFB=$!
        for _ in $(seq 100); do
            DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
            kill -0 "$E2E_XVFB" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$E2E_XVFB" 2>/dev/null && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$E2E_XVFB" ] &&
            DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
            export DISPLAY=":$n"
            unset SDL_VIDEODRIVER
            return 0
        fi
        kill "$E2E_XVFB" 2>/dev/null
        wait "$E2E_XVFB" 2>/dev/null
        E2E_XVFB=""
    done
    e2e_fail "could not start Xvfb: $(cat "$E2E_WORK/xvfb.log")"
}

e2e_cleanup() {
    [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null
    [ -n "${E2E_XVFB:-}" ] && kill "$E2E_XVFB" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$E2E_WORK"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_XVFB:-}" ] && ! kill -0 "$E2E_XVFB" 2>/dev/null; then
        echo "--- Xvfb on ${DISPLAY:-?} has exited:" >&2
        cat "$E2E_WORK/xvfb.log" >&2
    fi
    if [ -s "${E2E_WORK:-}/state.err" ]; then
        echo "--- the screen reader's last message (window ${E2E_WINDOW:-?}; windows of the class now:" \
            "$(xdotool search --class "${E2E_CLASS:-?}" 2>/dev/null | paste -sd ' ' -)):" >&2
        cat "$E2E_WORK/state.err" >&2
    fi
    if [ -n "${E2E_RUN:-}" ] && [ -f "$E2E_RUN/stderr" ]; then
        echo "--- program stderr:" >&2
        cat "$E2E_RUN/stderr" >&2
    fi
    exit 1
}

# e2e_start DIR PROGRAM [ARGS...]: start PROGRAM with DIR as its working directory, with the
# data files that lie beside PROGRAM copied in. Its stdout and stderr go to DIR/stdout and
# DIR/stderr; with E2E_STDOUT=closed-pipe its stdout is instead a pipe whose reader has gone
# (a write to it fails with EPIPE, or SIGPIPE kills). E2E_FILE_SIZE_LIMIT=N runs the program
# under "ulimit -f N" (N KiB).
e2e_start() {
    E2E_RUN=$1
    shift
    mkdir -p "$E2E_RUN"
    local data
    for data in "$(dirname "$1")"/*.bin "$(dirname "$1")"/*.3do; do
        [ -e "$data" ] && cp "$data" "$E2E_RUN/"
    done
    (
        cd "$E2E_RUN" || exit 1
        if [ -n "${E2E_FILE_SIZE_LIMIT:-}" ]; then ulimit -f "$E2E_FILE_SIZE_LIMIT" || exit 1; fi
        # The reader of the process substitution exits at once: nothing else holds the pipe's
        # reading end.
        if [ "${E2E_STDOUT:-file}" = closed-pipe ]; then
            exec "$@" > >(exec true) 2>"$E2E_RUN/stderr"
        fi
        exec "$@" >"$E2E_RUN/stdout" 2>"$E2E_RUN/stderr"
    ) &
    E2E_PID=$!
    E2E_CLASS=$(basename "$1")
}

# e2e_window: wait for the program's window; its id goes to E2E_WINDOW.
e2e_window() {
    local id=""
    for _ in $(seq 600); do
        id=$(xdotool search --onlyvisible --class "$E2E_CLASS" 2>/dev/null | tail -n1)
        [ -n "$id" ] && break
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "$E2E_CLASS exited before showing a window"
        sleep 0.1
    done
    [ -n "$id" ] || e2e_fail "no window for $E2E_CLASS"
    E2E_WINDOW=$id
}

# e2e_refresh_window: SDL may replace the window it made first as it sets the video mode (seen
# with sdl12-compat on Debian 13): when E2E_WINDOW is gone, the newest visible window of the
# program's class takes its place.
e2e_refresh_window() {
    local id
    xdotool getwindowname "$E2E_WINDOW" >/dev/null 2>&1 && return 0
    id=$(xdotool search --onlyvisible --class "$E2E_CLASS" 2>/dev/null | tail -n1)
    [ -n "$id" ] && E2E_WINDOW=$id
    return 0
}

# e2e_key KEY: a real key press and release, through the X server, to the program's window.
e2e_key() {
    e2e_refresh_window
    xdotool windowfocus --sync "$E2E_WINDOW" key "$1"
}

# e2e_close: the window manager's close request (WM_DELETE_WINDOW).
e2e_close() {
    "$E2E_SEND_CLOSE" "$E2E_WINDOW"
}

# e2e_alive: true while the program runs.
e2e_alive() {
    kill -0 "$E2E_PID" 2>/dev/null
}

# e2e_wait_exit SECONDS: wait for the program to end and set E2E_STATUS.
e2e_wait_exit() {
    local limit=$(( $1 * 10 ))
    for _ in $(seq "$limit"); do
        e2e_alive || break
        sleep 0.1
    done
    e2e_alive && e2e_fail "$E2E_CLASS still running after $1 s"
    wait "$E2E_PID"
    E2E_STATUS=$?
    E2E_PID=""
}

# e2e_size PROFILE: the profile's screen size into E2E_W and E2E_H.
e2e_size() {
    case "$1" in
    handheld) E2E_W=320; E2E_H=240 ;;
    desktop) E2E_W=640; E2E_H=480 ;;
    *) e2e_fail "unknown profile $1" ;;
    esac
}

# e2e_state: what the window shows now: "intro K" (K the test its title names, or ?),
# results or test.
# The screen reader's last complaint is kept for a failure's report.
e2e_state() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/screen.py" state "$E2E_WINDOW" "$E2E_W" "$E2E_H" \
        2>"$E2E_WORK/state.err"
}

# e2e_wait_state STATE SECONDS: wait until the window shows STATE (intro: any intro).
e2e_wait_state() {
    local limit=$(( $2 * 5 )) state=""
    for _ in $(seq "$limit"); do
        e2e_alive || e2e_fail "$E2E_CLASS ended while waiting for the $1 screen"
        e2e_refresh_window
        state=$(e2e_state 2>/dev/null) || state=""
        case "$state" in "$1" | "$1 "*) return 0 ;; esac
        sleep 0.2
    done
    e2e_fail "no $1 screen within $2 s (last seen: ${state:-nothing})"
}

# e2e_skip_intros_through K SECONDS: skip intros 0 .. K, each with one key, and return right
# after the key that ends intro K. Intros are told apart by their titles, so a test that is
# over between two looks at the screen cannot put the count out, and no intro gets a second
# key (which could skip the next one unseen).
e2e_skip_intros_through() {
    local k=$1 deadline=$(( SECONDS + $2 )) pressed=-1 state="" i
    while [ "$SECONDS" -lt "$deadline" ]; do
        e2e_alive || e2e_fail "$E2E_CLASS ended before intro $k"
        e2e_refresh_window
        state=$(e2e_state 2>/dev/null) || state=""
        case "$state" in
        "intro "[0-6])
            i=${state#intro }
            [ "$i" -le "$k" ] || e2e_fail "intro $i showed, but intro $k was never seen"
            if [ "$i" -gt "$pressed" ]; then
                e2e_key space
                pressed=$i
                [ "$i" = "$k" ] && return 0
            fi
            ;;
        results) e2e_fail "the schedule ended before intro $k" ;;
        esac
        sleep 0.2
    done
    e2e_fail "intro $k not skipped within $2 s (last seen: ${state:-nothing})"
}

# e2e_escape_during_test K SECONDS: Escape during test K, as far as a real key press can
# promise that: it follows the key that ends intro K by 0.15 s. A test can be over sooner (the
# handheld bunny's 80 frames on a fast machine); the Escape then skips the next intro, or, after
# the last test, ends the results screen of the completed run. What happened is read from the
# screen and the program, and must be one of the two legal outcomes; E2E_OUTCOME says which
# (E2E_ESCAPE_DELAY, in seconds, changes the 0.15 s, to try the other outcome by hand):
#   cut        the results screen shows the figures of tests 0 .. K-1 and 0.0 from test K on;
#              the program still runs;
#   completed  the schedule ran to its end: the results screen with seven figures above 0
#              (the program still runs), or the program has ended (E2E_STATUS is set).
# The rows read from the screen are in $E2E_WORK/rows.
e2e_escape_during_test() {
    local k=$1 deadline=$(( SECONDS + $2 )) pressed=$1 state="" i
    e2e_skip_intros_through "$k" "$2"
    sleep "${E2E_ESCAPE_DELAY:-0.15}"
    e2e_key Escape
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! e2e_alive; then
            e2e_wait_exit 1
            E2E_OUTCOME=completed
            return 0
        fi
        e2e_refresh_window
        state=$(e2e_state 2>/dev/null) || state=""
        case "$state" in
        "intro "[0-6])
            # The Escape came after test K had ended: the run goes on; skip what is left.
            i=${state#intro }
            if [ "$i" -gt "$pressed" ]; then e2e_key space; pressed=$i; fi
            ;;
        results)
            if python3 "$(dirname "${BASH_SOURCE[0]}")/screen.py" results-window "$E2E_WINDOW"                 "$E2E_W" "$E2E_H" >"$E2E_WORK/rows" 2>/dev/null; then
                E2E_OUTCOME=$(e2e_classify_rows "$k" <"$E2E_WORK/rows")
                case "$E2E_OUTCOME" in
                cut | completed) return 0 ;;
                other) e2e_fail "after Escape in test $k the results screen shows:" \
                    "$(tr '\t\n' ' ;' <"$E2E_WORK/rows")" ;;
                esac
            fi
            ;;
        esac
        sleep 0.2
    done
    e2e_fail "after Escape in test $k: neither outcome within $2 s (last seen: ${state:-nothing};" \
        "rows: $(tr '\t\n' ' ;' <"$E2E_WORK/rows" 2>/dev/null))"
}

E2E_TEST_NAMES=("BLITTING TEST" "PLASMA" "ROTOZOOMER" "ROTOZOOMER NEAR" "ROTOZOOMER FAR" "RADIAL BLUR" "3D BUNNY")

# e2e_classify_rows K < ROWS: "completed" when the seven rows name the tests with figures above
# 0, "cut" when tests 0 .. K-1 have figures above 0 and the rest 0.0, "other" for any other
# seven well-formed rows, nothing when the rows cannot be read (a picture caught mid-update).
e2e_classify_rows() {
    local k=$1 t=0 name number all=1 cut=1
    while IFS=$'\t' read -r name number; do
        [ "$name" = "${E2E_TEST_NAMES[$t]:-}" ] || return 0
        [[ "$number" =~ ^[0-9]+\.[0-9]$ ]] || return 0
        if awk -v n="$number" 'BEGIN { exit !(n > 0) }'; then
            [ "$t" -lt "$k" ] || cut=0
        else
            all=0
            [ "$t" -ge "$k" ] || cut=0
        fi
        t=$((t + 1))
    done
    [ "$t" = 7 ] || return 0
    if [ "$all" = 1 ]; then echo completed; elif [ "$cut" = 1 ]; then echo cut; else echo other; fi
}

# e2e_check_cut: a run cut short has ended by the user's request: status 0, nothing on
# stdout, no screenshot.
e2e_check_cut() {
    [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after a run cut short"
    [ ! -s "$E2E_RUN/stdout" ] || e2e_fail "a run cut short printed: $(cat "$E2E_RUN/stdout")"
    [ -z "$(ls -A "$E2E_RUN/results" 2>/dev/null)" ] ||
        e2e_fail "a run cut short saved $(ls "$E2E_RUN/results")"
}

# e2e_check_completed: a completed run has ended by the user's request: status 0,
# "Screening..." once and nothing else on stdout, and the saved screenshot (e2e_check_screenshot).
e2e_check_completed() {
    [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after a completed run"
    [ "$(cat "$E2E_RUN/stdout")" = "Screening..." ] || e2e_fail "stdout was '$(cat "$E2E_RUN/stdout")'"
    [ "$(wc -l <"$E2E_RUN/stdout")" = 1 ] || e2e_fail "stdout has more than one line"
    e2e_check_screenshot
}

# e2e_check_screenshot: the saved screenshot is a regular file of the profile's size whose seven
# rows, read back from the picture's glyphs, name the tests with results above 0; it is the
# only entry of the results folder (no temporary file is left).
e2e_check_screenshot() {
    local bmp="$E2E_RUN/results/latest_results_screen.bmp" size
    [ -f "$bmp" ] && [ ! -L "$bmp" ] || e2e_fail "no screenshot (results: $(ls -lA "$E2E_RUN/results" 2>&1))"
    [ "$(ls -A "$E2E_RUN/results")" = latest_results_screen.bmp ] ||
        e2e_fail "the results folder holds: $(ls -A "$E2E_RUN/results" | tr '\n' ' ')"
    size=$(identify -format '%wx%h' "$bmp")
    [ "$size" = "${E2E_W}x${E2E_H}" ] || e2e_fail "screenshot is $size"
    python3 "$(dirname "${BASH_SOURCE[0]}")/screen.py" results "$bmp" "$E2E_W" "$E2E_H" \
        >"$E2E_WORK/saved-rows" || e2e_fail "cannot read the screenshot"
    [ "$(e2e_classify_rows 7 <"$E2E_WORK/saved-rows")" = completed ] ||
        e2e_fail "the screenshot's rows: $(tr '\t\n' ' ;' <"$E2E_WORK/saved-rows")"
}

# e2e_check_outcome: e2e_check_cut or e2e_check_completed, as E2E_OUTCOME says.
e2e_check_outcome() {
    case "$E2E_OUTCOME" in
    cut) e2e_check_cut ;;
    completed) e2e_check_completed ;;
    *) e2e_fail "no outcome" ;;
    esac
}

# e2e_check_sdl_library PROGRAM: when E2E_SDL_LIBRARY_DIR is set (the test runs against another
# SDL 1.2 library, found through LD_LIBRARY_PATH), PROGRAM must load its libSDL from there.
e2e_check_sdl_library() {
    [ -n "${E2E_SDL_LIBRARY_DIR:-}" ] || return 0
    local found
    found=$(ldd "$1" | sed -n 's/^[[:space:]]*libSDL-1\.2\.so\.0 => \([^ ]*\) .*/\1/p')
    [ "$(dirname "$found")" = "$E2E_SDL_LIBRARY_DIR" ] ||
        e2e_fail "$(basename "$1") loads libSDL-1.2.so.0 from '${found:-nowhere}', not from $E2E_SDL_LIBRARY_DIR"
    echo "ok: $(basename "$1") loads $found"
}
