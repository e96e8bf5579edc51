#!/usr/bin/env bash
# Set up, build and run every test:
#   1. the Release build: unit tests, the companion command, complete headless runs, and the
#      end-to-end tests of both programs in real windows under Xvfb;
#   2. a build with -fsanitize=address,undefined (no recovery): the same tests but those that
#      need a window, with one complete headless run of every test in both profiles;
#      alongside it, one complete headless run of each profile under valgrind's memcheck;
#   3. the fuzz targets of the two data file readers, a minute each (scripts/fuzz.sh);
#   4. cross builds for aarch64 and armhf, with the unit tests, verify and a short headless run
#      of both profiles under qemu-user (scripts/cross-test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
passed=0
failed=0
stage() {
    echo "=== $1"
}
result() {
    if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "=== FAILED: $2"; fi
}

"$root/scripts/setup.sh"

stage "Release build"
"$root/scripts/build.sh"
stage "Sanitizer build"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENCH_SANITIZE=ON -DBENCH_BENCHMARKS=OFF
cmake --build "$root/build-asan" -j "$jobs"

stage "Release tests"
set +e
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
result $? "Release tests"

stage "Sanitizer tests, and valgrind alongside"
"$root/scripts/valgrind.sh" "$root/build" >"$root/build/valgrind.log" 2>&1 &
valgrind_pid=$!
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^e2e\.'
result $? "Sanitizer tests"

stage "Fuzzing"
"$root/scripts/fuzz.sh"
result $? "Fuzzing"
wait "$valgrind_pid"
valgrind_status=$?
cat "$root/build/valgrind.log"
result "$valgrind_status" "valgrind"

stage "ARM cross builds under qemu-user"
"$root/scripts/setup.sh" cross
mkdir -p "$root/build"
for arch in aarch64 armhf; do
    "$root/scripts/cross-test.sh" "$arch" >"$root/build/cross-$arch.log" 2>&1 &
    eval "cross_$arch=$!"
done
for arch in aarch64 armhf; do
    pid_var="cross_$arch"
    wait "${!pid_var}"
    status=$?
    tail -n 40 "$root/build/cross-$arch.log"
    result "$status" "cross build and tests for $arch"
done
set -e

echo "test stages: $passed passed, $failed failed"
[ "$failed" = 0 ]
