#!/usr/bin/env bash
# Set up, build and run the desktop benchmark in a window. Installs only what building and
# running need (scripts/setup.sh run) and builds only the programs and the companion
# commands, into $BUILD_DIR/run (default build/run), with JOBS compilers at once (default: one
# per core). The programs read their data files from the current directory, so they are
# started in that folder. After the program, it says where the results screen was saved and
# what a window's figures include.
#   run.sh                      the desktop program in a window
#   run.sh --headless [OPTIONS] the companion command benchcli_desktop instead: the same tests
#                               drawn in memory, no display needed; its table of figures on the
#                               terminal. OPTIONS go to its "run" (see benchcli_desktop run --help).
#                               It builds the same four programs, so that benchcli_handheld and
#                               either program can be started from $BUILD_DIR/run afterwards.
# Without a display (no DISPLAY and no WAYLAND_DISPLAY, and no SDL_VIDEODRIVER naming a driver)
# and without --headless it stops at once, before setting up or building, and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
headless=0
if [ "${1:-}" = --headless ]; then
    headless=1
    shift
elif [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    sed -n '2,15s/^# \{0,1\}//p' "$0"
    exit 0
elif [ $# -gt 0 ]; then
    echo "run.sh: unknown argument '$1' (run.sh, or run.sh --headless [run options]; run.sh --help)" >&2
    exit 2
fi

if [ $headless = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    cat >&2 <<EOF
run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the benchmark's window could
be neither seen nor ended from here. To get the figures without a display, run the same tests
in memory with the companion command, which prints them as a table:
    ./scripts/run.sh --headless
(it sets up and builds as run.sh does, then runs benchcli_desktop run in $build/run;
see README, "Benchmarking many devices"). Set SDL_VIDEODRIVER to use another of SDL's video
drivers anyway.
EOF
    exit 1
fi
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBENCH_TESTS=OFF -DBENCH_BENCHMARKS=OFF -DBENCH_CONVERTERS=OFF
cmake --build "$build" -j "${JOBS:-$(nproc)}" \
    --target bench_handheld bench_desktop benchcli_handheld benchcli_desktop
if [ $headless = 1 ]; then
    cd "$build/run"
    echo "run.sh: benchcli_desktop run $*: the desktop program's tests drawn in memory (no window)"
    exec ./benchcli_desktop run "$@"
fi
cd "$build/run"
screen=results/latest_results_screen.bmp
# A screen saved by this run is newer than this mark.
mark=$(mktemp)
trap 'rm -f "$mark"' EXIT
echo "run.sh: bench_desktop in a window: Escape during a test shows the results, Escape there ends it"
status=0
./bench_desktop || status=$?
if [ -n "$(find "$screen" -newer "$mark" 2>/dev/null)" ]; then
    echo "run.sh: the results screen is saved in $build/run/$screen"
else
    echo "run.sh: no results screen was saved (the run ended before its last test)"
fi
cat <<EOF
run.sh: the figures of a run in a window include the display path (SDL's conversion and the
display server), which can bound them far below what the device draws; for the figures in
memory, as numbers: ./scripts/run.sh --headless
EOF
exit $status
