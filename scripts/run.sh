#!/usr/bin/env bash
# Set up, build and run the desktop benchmark in a window. Installs only what building and
# running need (scripts/setup.sh run) and builds only the programs and the companion
# commands, into build/run, with JOBS compilers at once (default: one per core). The programs
# read their data files from the current directory, so they are started in build/run.
# Without a display (no DISPLAY and no WAYLAND_DISPLAY, and no SDL_VIDEODRIVER naming a driver)
# it stops at once, before setting up or building, and says how to run in a virtual display or
# with the companion command instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    cat >&2 <<EOF
run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the benchmark's window could
be neither seen nor ended from here. To run it in a virtual display:
    xvfb-run -s "-screen 0 1024x768x24" ./scripts/run.sh
On a board without a display, the companion command benchcli_desktop (benchcli_handheld for
the handheld profile) draws the same tests in memory and prints the figures:
    ./scripts/setup.sh run
    cmake -S "$root" -B "$root/build" -DBENCH_TESTS=OFF -DBENCH_BENCHMARKS=OFF -DBENCH_CONVERTERS=OFF
    cmake --build "$root/build" --target benchcli_desktop benchcli_handheld
    cd "$root/build/run" && ./benchcli_desktop run
Set SDL_VIDEODRIVER to use another of SDL's video drivers anyway.
EOF
    exit 1
fi
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBENCH_TESTS=OFF -DBENCH_BENCHMARKS=OFF -DBENCH_CONVERTERS=OFF
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" \
    --target bench_handheld bench_desktop benchcli_handheld benchcli_desktop
cd "$root/build/run"
exec ./bench_desktop
