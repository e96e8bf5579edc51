#!/usr/bin/env bash
# Cross-build both programs and both companion commands for a device and package them with
# the data files (scripts/make-tarball.sh):
#   scripts/cross-build.sh aarch64    64-bit ARM (Debian arm64)      -> dist/bench565-aarch64.tar.gz
#   scripts/cross-build.sh armhf      32-bit ARM hard-float (armhf)  -> dist/bench565-armhf.tar.gz
#   scripts/cross-build.sh x86_64     this machine's x86-64 (amd64)  -> dist/bench565-x86_64.tar.gz
# Builds in build-<arch>/ (Release unless BUILD_TYPE says otherwise), with at most JOBS
# (default 8) compilers at once. Installs what it needs first (scripts/setup.sh cross, or for
# x86_64 on an x86-64 machine scripts/setup.sh run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case "$arch" in
aarch64) triplet=aarch64-linux-gnu ;;
armhf) triplet=arm-linux-gnueabihf ;;
x86_64) triplet="" ;;
*) echo "usage: $0 aarch64|armhf|x86_64" >&2; exit 2 ;;
esac
if [ "$arch" = x86_64 ] && [ "$(uname -m)" != x86_64 ]; then
    echo "cross-build: x86_64 is built on an x86-64 machine only (this one is $(uname -m))" >&2
    exit 2
fi
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
build="$root/build-$arch"

if [ -n "$triplet" ]; then
    "$root/scripts/setup.sh" cross
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake")
    strip="$triplet-strip"
else
    "$root/scripts/setup.sh" run
    toolchain=()
    strip=strip
fi

cmake -S "$root" -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
programs=(bench_handheld bench_desktop benchcli_handheld benchcli_desktop)
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

STRIP=$strip "$root/scripts/make-tarball.sh" "$arch" "$build/run"
