#!/usr/bin/env bash
# A package check of tests/package/ as CTest starts it, on the package that scripts/package.sh
# left in dist/ (scripts/package-test.sh makes them all): skipped (77), with the reason, where
# the package is not built or the check cannot run on this machine.
#   ctest_package_check.sh fresh_install SOURCE_DIR    this machine's package, into a fresh system
#   ctest_package_check.sh unpacked_verify SOURCE_DIR ARCH    an ARM package, under qemu-user
set -uo pipefail
check=$1 source_dir=$2
skip() { echo "SKIPPED: $*"; exit 77; }
case "$check" in
fresh_install)
    arch=$(dpkg --print-architecture)
    [ "$(id -u)" = 0 ] || skip "installing into a fresh system needs root (mount, chroot)"
    command -v mmdebstrap >/dev/null || skip "no mmdebstrap to make the fresh system (scripts/setup.sh package)"
    ;;
unpacked_verify)
    arch=${3:?usage: ctest_package_check.sh unpacked_verify SOURCE_DIR ARCH}
    qemu=$(case "$arch" in arm64) echo qemu-aarch64 ;; armhf) echo qemu-arm ;; esac)
    [ -n "$qemu" ] || { echo "FAIL: $arch is not an architecture run under qemu-user here" >&2; exit 1; }
    command -v "$qemu" >/dev/null || skip "no $qemu to run the $arch package (scripts/setup.sh cross)"
    ;;
*)
    echo "usage: ctest_package_check.sh fresh_install|unpacked_verify SOURCE_DIR [ARCH]" >&2
    exit 2
    ;;
esac
debs=$(compgen -G "$source_dir/dist/bench565_*_$arch.deb")
[ -n "$debs" ] || skip "no $arch package in $source_dir/dist (scripts/package.sh $arch, or scripts/package-test.sh)"
[ "$(wc -l <<<"$debs")" = 1 ] || { echo "FAIL: several $arch packages in $source_dir/dist: $debs" >&2; exit 1; }
echo "checking $debs"
exec "$source_dir/tests/package/$check.sh" "$debs"
