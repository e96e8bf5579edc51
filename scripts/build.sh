#!/usr/bin/env bash
# Configure and build everything (programs, companion commands, converters, tests and
# benchmarks) into build/, Release unless BUILD_TYPE says otherwise, with JOBS compilers at
# once (default: one per core). Needs what `scripts/setup.sh test` installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBENCH_TESTS=ON -DBENCH_BENCHMARKS=ON -DBENCH_CONVERTERS=ON "$@"
cmake --build "$root/build" -j "${JOBS:-$(nproc)}"
