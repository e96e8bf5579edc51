#!/usr/bin/env bash
# scripts/run.sh as a new user runs it, building into a folder of its own (BUILD_DIR):
#   headless  without a display, --headless: it sets up, builds both programs and both companion
#             commands (what the README starts next from build/run) and prints the companion's
#             table of figures (options after --headless go to its run);
#   window    in a real window under Xvfb, ended by real key presses: after the program, it
#             says whether and where the results screen was saved and that a window's figures
#             include the display path.
# Usage: run_script.sh RUN_SH SEND_CLOSE_REQUEST headless|window
set -u
RUN_SH=$1
E2E_SEND_CLOSE=$2
CASE=$3
. "$(dirname "$0")/lib.sh"
export BUILD_DIR
case "$CASE" in
headless)
    E2E_WORK=$(mktemp -d)
    trap 'rm -rf "$E2E_WORK"' EXIT
    BUILD_DIR=$E2E_WORK/build
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER JOBS="${JOBS:-2}" "$RUN_SH" --headless --tests 0,plasma \
        --frames 3 --workers 2 --max-workers 2 --min-seconds 0 </dev/null >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" ||
        e2e_fail "run.sh --headless: status $?: $(tail -20 "$E2E_WORK/stderr")"
    grep -q '^run.sh: benchcli_desktop run --tests 0,plasma ' "$E2E_WORK/stdout" || e2e_fail "no word of the companion"
    grep -Eq '^benchcli_desktop: profile desktop, 640x480, ' "$E2E_WORK/stdout" &&
        grep -Eq '^0 Blitting Test +3 +[0-2]/2 +[0-9.]+ +(-|-?[0-9.]+\.\.[0-9.]+) ' "$E2E_WORK/stdout" &&
        grep -Eq '^1 Plasma +3 +[0-2]/2 +[0-9.]+ ' "$E2E_WORK/stdout" || e2e_fail "no table: $(cat "$E2E_WORK/stdout")"
    [ "$(grep -c ': pass [1-4] of 4: ' "$E2E_WORK/stderr")" = 4 ] || e2e_fail "progress: $(cat "$E2E_WORK/stderr")"
    for program in bench_handheld bench_desktop benchcli_handheld benchcli_desktop; do
        [ -x "$BUILD_DIR/run/$program" ] || e2e_fail "run.sh --headless did not build $program"
    done
    "$BUILD_DIR/run/benchcli_handheld" list >/dev/null || e2e_fail "the benchcli_handheld it built does not start"
    echo "ok: run.sh --headless without a display -> set up, built, the companion's table"
    ;;
window)
    e2e_size desktop
    e2e_setup
    BUILD_DIR=$E2E_WORK/build
    # Set up and build first (--headless builds the programs too), so that the window below is
    # waited for only as long as a start.
    JOBS="${JOBS:-2}" "$RUN_SH" --headless --tests 0 --frames 1 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 >/dev/null 2>&1 ||
        e2e_fail "the build for the windowed run"
    E2E_CLASS=bench_desktop
    mkdir -p "$E2E_WORK/run"
    E2E_RUN=$E2E_WORK/run
    (exec env JOBS="${JOBS:-2}" "$RUN_SH" >"$E2E_RUN/stdout" 2>"$E2E_RUN/stderr") &
    E2E_PID=$!
    e2e_window
    e2e_escape_during_test 0 1200
    if e2e_alive; then
        e2e_key Escape
        e2e_wait_exit 60
    fi
    [ "$E2E_STATUS" = 0 ] || e2e_fail "run.sh: status $E2E_STATUS"
    out=$E2E_RUN/stdout
    grep -q '^run.sh: the figures of a run in a window include the display path' "$out" &&
        grep -q '^memory, as numbers: ./scripts/run.sh --headless$' "$out" ||
        e2e_fail "no word of the display path: $(cat "$out")"
    case "$E2E_OUTCOME" in
    cut) grep -q '^run.sh: no results screen was saved (the run ended before its last test)$' "$out" ;;
    completed) grep -q "^Screening...$" "$out" &&
        grep -qx "run.sh: the results screen is saved in $BUILD_DIR/run/results/latest_results_screen.bmp" "$out" &&
        [ -s "$BUILD_DIR/run/results/latest_results_screen.bmp" ] ;;
    esac || e2e_fail "the results screen, $E2E_OUTCOME run: $(cat "$out")"
    echo "ok: run.sh in a window, $E2E_OUTCOME run -> where the results screen is, the display path"
    ;;
esac
