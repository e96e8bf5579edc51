#!/usr/bin/env bash
# Fuzz the two data file readers (the model file and the palette image) with libFuzzer under
# the address and undefined-behaviour sanitizers, built with Clang into build-fuzz/.
# First every corpus file in fuzz/corpus/ is run once (the regression inputs among them),
# then each target is fuzzed for a bounded time, starting from a scratch copy of its corpus.
# Fails on any crash, leak, sanitizer report, broken invariant or time-out; the input that
# caused it is kept in build-fuzz/artifacts/.
#   FUZZ_SECONDS   seconds of fuzzing per target (default 60)
#   FUZZ_TARGETS   which targets (default "mesh palette_texture")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-mesh palette_texture}

"$root/scripts/setup.sh" test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBENCH_FUZZ=ON -DBENCH_TESTS=OFF -DBENCH_BENCHMARKS=OFF >/dev/null
programs=()
for target in $targets; do programs+=("fuzz_$target"); done
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${programs[@]}"

ctest --test-dir "$build" -R '^fuzz\.' --output-on-failure

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
status=0
for target in $targets; do
    cp -r "$root/fuzz/corpus/$target" "$scratch/$target"
    log=$build/fuzz_$target.log
    echo "fuzz: $target for ${seconds}s (log: $log)"
    if "$build/fuzz/fuzz_$target" "$scratch/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" >"$log" 2>&1; then
        grep -E '^#[0-9]+.*DONE' "$log" | tail -1 || true
        grep -E '^stat::number_of_executed_units' "$log" || true
    else
        status=1
        echo "fuzz: $target FAILED; the report:" >&2
        grep -E -A 30 'ERROR|fuzz target:|runtime error' "$log" | head -60 >&2 || tail -40 "$log" >&2
        ls "$build/artifacts/$target-"* >&2 2>/dev/null || true
    fi
done
if [ "$status" -eq 0 ]; then echo "fuzz: no faults found"; fi
exit "$status"
