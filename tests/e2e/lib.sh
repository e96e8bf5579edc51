# Helpers for driving a program in a real window under Xvfb with real key presses.
# Source it; call e2e_setup first. Every wait is bounded.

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
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$E2E_WORK/xvfb.log" 2>&1 &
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
    if [ -n "${E2E_RUN:-}" ] && [ -f "$E2E_RUN/stderr" ]; then
        echo "--- program stderr:" >&2
        cat "$E2E_RUN/stderr" >&2
    fi
    exit 1
}

# e2e_start DIR PROGRAM [ARGS...]: start PROGRAM with DIR as its working directory, with the
# data files that lie beside PROGRAM copied in.
e2e_start() {
    E2E_RUN=$1
    shift
    mkdir -p "$E2E_RUN"
    local data
    for data in "$(dirname "$1")"/*.bin "$(dirname "$1")"/*.3do; do
        [ -e "$data" ] && cp "$data" "$E2E_RUN/"
    done
    (cd "$E2E_RUN" && exec "$@" >"$E2E_RUN/stdout" 2>"$E2E_RUN/stderr") &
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

# e2e_key KEY: a real key press and release, through the X server, to the program's window.
e2e_key() {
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

# e2e_state: what the window shows now: intro, results or test.
e2e_state() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/screen.py" state "$E2E_WINDOW" "$E2E_W" "$E2E_H"
}

# e2e_wait_state STATE SECONDS: wait until the window shows STATE.
e2e_wait_state() {
    local limit=$(( $2 * 5 )) state=""
    for _ in $(seq "$limit"); do
        e2e_alive || e2e_fail "$E2E_CLASS ended while waiting for the $1 screen"
        state=$(e2e_state 2>/dev/null) || state=""
        [ "$state" = "$1" ] && return 0
        sleep 0.2
    done
    e2e_fail "no $1 screen within $2 s (last seen: ${state:-nothing})"
}

# e2e_skip_to_test SECONDS: skip intros with a key until a test is drawing. (An intro lasts
# at least 3.7 s, so looking at the screen every 0.4 s cannot miss one.)
e2e_skip_to_test() {
    local limit=$(( $1 * 5 / 2 )) state=""
    for _ in $(seq "$limit"); do
        e2e_alive || e2e_fail "$E2E_CLASS ended while waiting for a test"
        state=$(e2e_state 2>/dev/null) || state=""
        case "$state" in
        test) return 0 ;;
        intro) e2e_key space ;;
        esac
        sleep 0.4
    done
    e2e_fail "no test screen within $1 s (last seen: ${state:-nothing})"
}
