#!/usr/bin/env bash
# Set up, build and run every test:
#   1. the Release build: unit tests, the companion command, complete headless runs, and the
#      end-to-end tests of both programs in real windows under Xvfb;
#   2. a build with -fsanitize=address,undefined (no recovery): the same tests but those that
#      need a window, with one complete headless run of every test in both profiles;
#      alongside it, one headless run of each profile under valgrind's memcheck
#      (scripts/valgrind.sh: the complete schedule unless VALGRIND_FRAMES says otherwise);
#   3. the fuzz targets of the two data file readers, FUZZ_SECONDS each (default 60;
#      scripts/fuzz.sh);
#   4. cross builds for aarch64 and armhf, with the unit tests, verify and a short headless run
#      of both profiles under qemu-user (scripts/cross-test.sh); then the instruction figures
#      of docs/measured-work.md counted again on the three architectures and compared with the
#      page (benchmarks/check_figures.sh);
#   5. the Debian packages for this machine, arm64 and armhf, checked with lintian, installed
#      into a fresh Debian system or run unpacked under qemu-user (scripts/package-test.sh).
# JOBS sets how many compilers and tests run at once (default: one per core). Every stage
# runs even when an earlier one failed; the end lists each stage's result and time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export JOBS=${JOBS:-$(nproc)}
jobs=$JOBS
failed=0
summary=""
stage_start=0
stage() {
    echo "=== $1"
    stage_name=$1
    stage_start=$SECONDS
}
# result STATUS: record the current stage's result and time.
result() {
    local status=$1 verdict=passed
    if [ "$status" != 0 ]; then verdict=FAILED; failed=$((failed + 1)); echo "=== FAILED: $stage_name"; fi
    summary+=$(printf '%-44s %-7s %4d s' "$stage_name" "$verdict" $((SECONDS - stage_start)))$'\n'
}

# The work of each stage.
run_setup() { "$root/scripts/setup.sh" test cross package; }
run_release_build() { "$root/scripts/build.sh"; }
# The sanitizer build optimises less (-O1) and keeps line tables only (-g1), all that the
# sanitizers' reports need: it compiles in half the time of -O2 -g, and its tests run about
# a tenth longer.
sanitizer_flags="-O1 -g1 -DNDEBUG"
run_sanitizer_build() {
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENCH_SANITIZE=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
        -DBENCH_TESTS=ON -DBENCH_BENCHMARKS=OFF -DBENCH_CONVERTERS=ON &&
        cmake --build "$root/build-asan" -j "$jobs"
}
run_release_tests() { ctest --test-dir "$root/build" --output-on-failure -j "$jobs"; }
valgrind_log=$root/build/valgrind.log
run_valgrind() { "$root/scripts/valgrind.sh" "$root/build"; }
run_sanitizer_tests() { ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^e2e\.'; }
run_fuzzing() { "$root/scripts/fuzz.sh"; }
run_packages() { "$root/scripts/package-test.sh"; }
run_cross() {
    local arch status cross_status=0 pid_var
    for arch in aarch64 armhf; do
        "$root/scripts/cross-test.sh" "$arch" >"$root/build/cross-$arch.log" 2>&1 &
        eval "cross_$arch=$!"
    done
    for arch in aarch64 armhf; do
        pid_var="cross_$arch"
        wait "${!pid_var}"
        status=$?
        tail -n 40 "$root/build/cross-$arch.log"
        if [ "$status" != 0 ]; then echo "=== cross build and tests for $arch FAILED"; cross_status=1; fi
    done
    if [ "$cross_status" = 0 ]; then
        "$root/benchmarks/check_figures.sh" "$root/build" x86_64="$root/build/run" \
            aarch64="$root/build-aarch64/run" armhf="$root/build-armhf/run" ||
            { echo "=== the instruction figures of docs/measured-work.md FAILED"; cross_status=1; }
    fi
    return "$cross_status"
}
# The test of this script's accounting (tests/meta/test_sh_accounting.sh) names a file in
# TEST_SH_STAGES that replaces the work above with stubs; nothing else sets it.
if [ -n "${TEST_SH_STAGES:-}" ]; then
    # shellcheck source=/dev/null
    . "$TEST_SH_STAGES"
fi
total_start=$SECONDS

set +e
stage "Setup (scripts/setup.sh test cross package)"
run_setup
result $?
[ "$failed" = 0 ] || { printf '%s' "$summary"; exit 1; }

stage "Release build"
run_release_build
result $?
stage "Sanitizer build"
run_sanitizer_build
result $?

stage "Release tests"
run_release_tests
result $?

stage "Sanitizer tests"
valgrind_start=$SECONDS
run_valgrind >"$valgrind_log" 2>&1 &
valgrind_pid=$!
run_sanitizer_tests
result $?

stage "Fuzzing"
run_fuzzing
result $?

stage "valgrind (started with the sanitizer tests)"
stage_start=$valgrind_start
wait "$valgrind_pid"
valgrind_status=$?
cat "$valgrind_log"
result "$valgrind_status"

stage "ARM cross builds and tests under qemu-user"
run_cross
result $?

stage "Debian packages (scripts/package-test.sh)"
run_packages
result $?
set -e

echo "=== stages (JOBS=$jobs, $(nproc) cores):"
printf '%s' "$summary"
echo "total: $((SECONDS - total_start)) s; $failed stage(s) failed"
[ "$failed" = 0 ]
