#!/usr/bin/env bash
# Set up, build and run the desktop benchmark in a window. Installs only what building and
# running need (scripts/setup.sh run) and builds only the programs and the companion
# commands, into build/run, with JOBS compilers at once (default: one per core). The programs
# read their data files from the current directory, so they are started in build/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBENCH_TESTS=OFF -DBENCH_BENCHMARKS=OFF -DBENCH_CONVERTERS=OFF
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" \
    --target bench_handheld bench_desktop benchcli_handheld benchcli_desktop
cd "$root/build/run"
exec ./bench_desktop
