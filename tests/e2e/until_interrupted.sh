# shellcheck shell=bash
# run_until_interrupted EXE TIMEOUT OUT ERR COMMAND...: start COMMAND, which becomes (by exec,
# keeping its process) the benchmark program EXE, with its stdout and stderr in OUT and ERR;
# stop it as a closed window would, and give its status (124 when it was still running after
# TIMEOUT seconds and was killed). Source it.
# SDL turns SIGTERM into a quit event once it is up (SIGINT would do, but a script started in
# the background runs with SIGINT ignored, and SDL then leaves it ignored); only the main loop
# acts on the quit, after both loaders (it ends the program once the first intro, about 6 s,
# is over). So the signal is sent only while the program itself (not yet whatever starts it)
# has SDL's handler for it, read from /proc however long start-up takes: once, and again after
# 30 s in case it came in the instant before SDL's event queue was ready. SDL gives the signal
# back to its default action as it shuts down, so no signal reaches the program on its way
# out. Status 0 then means both data files loaded, and a loader failure is status 1 whenever
# the signal comes.
run_until_interrupted() {
    local exe=$1 timeout=$2 out=$3 err=$4
    shift 4
    local pid caught sent=-1 deadline=$(( SECONDS + timeout ))
    "$@" >"$out" 2>"$err" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        # Until the command has become the program, the handlers seen are not SDL's.
        caught=""
        if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]; then
            caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        fi
        if [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )) && { [ "$sent" -lt 0 ] || [ $(( SECONDS - sent )) -ge 30 ]; }; then
            kill -TERM "$pid" 2>/dev/null
            sent=$SECONDS
        fi
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid"
        return 124
    fi
    wait "$pid"
}
