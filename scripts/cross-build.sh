#!/usr/bin/env bash
# Cross-build both programs and both companion commands for a device and package them with
# the data files:
#   scripts/cross-build.sh aarch64    64-bit ARM (Debian arm64)      -> dist/bench565-aarch64.tar.gz
#   scripts/cross-build.sh armhf      32-bit ARM hard-float (armhf)  -> dist/bench565-armhf.tar.gz
# Builds in build-<arch>/ (Release unless BUILD_TYPE says otherwise), with at most JOBS
# (default 8) compilers at once. Installs what it needs first (scripts/setup.sh cross).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case "$arch" in
aarch64) triplet=aarch64-linux-gnu ;;
armhf) triplet=arm-linux-gnueabihf ;;
*) echo "usage: $0 aarch64|armhf" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
build="$root/build-$arch"
name="bench565-$arch"
stage="$root/dist/$name"

"$root/scripts/setup.sh" cross

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
programs=(bench_handheld bench_desktop benchcli_handheld benchcli_desktop)
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

rm -rf "$stage" "$stage.tar.gz"
mkdir -p "$stage/results"
for program in "${programs[@]}"; do
    "$triplet-strip" -o "$stage/$program" "$build/run/$program"
done
cp "$root"/data/*.bin "$root"/data/*.3do "$stage/"
version=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
sed -e "s|@ARCH@|$arch|g" -e "s|@VERSION@|$version|g" "$root/scripts/device-readme.txt" >"$stage/README"
tar -czf "$stage.tar.gz" -C "$root/dist" "$name"
rm -rf "$stage"
echo "cross-build: $stage.tar.gz"
