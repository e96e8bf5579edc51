#!/usr/bin/env bash
# Configure and build everything (programs, companion commands, converters, tests and
# benchmarks) into build/, Release unless BUILD_TYPE says otherwise, with JOBS compilers at
# once (default: one per core). Installs nothing: it needs what `scripts/setup.sh test`
# installs, and without it stops at once with one line that says so (status 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --check test 2>&1 | sed 's/^setup:/build.sh:/' >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBENCH_TESTS=ON -DBENCH_BENCHMARKS=ON -DBENCH_CONVERTERS=ON "$@"
cmake --build "$root/build" -j "${JOBS:-$(nproc)}"
