#!/usr/bin/env bash
# Cross-build for a device (scripts/cross-build.sh), then under qemu-user on this machine:
# the unit tests of both profiles, each companion command's verify and a short headless run
# in the build, and the same two from the unpacked package, as a user starts them.
#   scripts/cross-test.sh aarch64|armhf
# Left out under the emulator: LoadMeshDeathTest.FailedAllocationStops, which limits the
# address space (RLIMIT_AS) to make an allocation fail, while qemu-user reserves the guest's
# memory up front, so the allocation succeeds. The end-to-end tests (a real X server and
# key presses) and the shell-script tests of the companion command run on the host only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case "$arch" in
aarch64) qemu=qemu-aarch64 ;;
armhf) qemu=qemu-arm ;;
*) echo "usage: $0 aarch64|armhf" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
build="$root/build-$arch"

"$root/scripts/cross-build.sh" "$arch"
cmake --build "$build" -j "$jobs"

# The unit test binaries list their tests under the emulator as CTest starts. A listing that
# failed would leave a whole binary's tests out (or a *_NOT_BUILT entry): stop on it.
ctest --test-dir "$build" -N >"$build/test-list.txt" 2>&1 || true
for profile in handheld desktop; do
    if ! grep -Eq "Test +#[0-9]+: $profile\." "$build/test-list.txt" || grep -q "_NOT_BUILT" "$build/test-list.txt"; then
        echo "cross-test: the $profile unit tests could not be listed under $qemu:" >&2
        cat "$build/test-list.txt" >&2
        exit 1
    fi
done
echo "cross-test: $(grep -Ec 'Test +#[0-9]+: (handheld|desktop)\.' "$build/test-list.txt") unit tests listed"

ctest --test-dir "$build" -j "$jobs" --timeout 3000 --output-on-failure \
    -E 'LoadMeshDeathTest\.FailedAllocationStops'

# The package: unpacked into a scratch directory and run from there, data from the current
# directory, results into its results/ folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "$root/dist/bench565-$arch.tar.gz" -C "$scratch"
cd "$scratch/bench565-$arch"
for profile in handheld desktop; do
    "$qemu" -L / "./benchcli_$profile" verify
    "$qemu" -L / "./benchcli_$profile" run --frames 5 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --json "results/$profile.json"
    test -s "results/$profile.json"
done
echo "cross-test: $arch passed"
