# Helpers for driving a program in a real window under Xvfb with real key presses.
# Source it; call e2e_setup first. Every wait is bounded.

e2e_setup() {
    E2E_WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$E2E_WORK/display" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB=$!
    for _ in $(seq 100); do
        [ -s "$E2E_WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$E2E_WORK/display" ] || e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_WORK/display")"
    unset SDL_VIDEODRIVER
}

e2e_cleanup() {
    [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null
    [ -n "${E2E_XVFB:-}" ] && kill "$E2E_XVFB" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$E2E_WORK"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_RUN:-}" ] && [ -f "$E2E_RUN/stderr" ]; then
        echo "--- program stderr:" >&2
        cat "$E2E_RUN/stderr" >&2
    fi
    exit 1
}

# e2e_start DIR PROGRAM [ARGS...]: start PROGRAM with DIR as its working directory.
e2e_start() {
    E2E_RUN=$1
    shift
    mkdir -p "$E2E_RUN"
    (cd "$E2E_RUN" && exec "$@" >"$E2E_RUN/stdout" 2>"$E2E_RUN/stderr") &
    E2E_PID=$!
    E2E_CLASS=$(basename "$1")
}

# e2e_window: wait for the program's window; its id goes to E2E_WINDOW.
e2e_window() {
    local id=""
    for _ in $(seq 200); do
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
