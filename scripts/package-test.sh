#!/usr/bin/env bash
# Build the Debian packages for this machine and both ARM targets (scripts/package.sh: lintian
# with no errors), then check them: this machine's installed with apt into a fresh Debian
# system, run from the PATH and removed (tests/package/fresh_install.sh); the ARM ones unpacked
# and run under qemu-user (tests/package/unpacked_verify.sh). The fresh system is made while
# the packages build (it waits mostly on the network). Needs root for the fresh system.
#   scripts/package-test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(dpkg --print-architecture)
arches=("$native")
for arch in arm64 armhf; do [ "$arch" = "$native" ] || arches+=("$arch"); done

"$root/scripts/setup.sh" package cross
mkdir -p "$root/build-fresh"
"$root/tests/package/fresh_install.sh" --prepare >"$root/build-fresh/prepare.log" 2>&1 &
prepare=$!

status=0
for arch in "${arches[@]}"; do
    "$root/scripts/package.sh" "$arch" || { echo "package-test: the $arch package FAILED" >&2; status=1; }
done
wait "$prepare" || { cat "$root/build-fresh/prepare.log" >&2; echo "package-test: no fresh system" >&2; status=1; }
[ "$status" = 0 ] || exit 1

for arch in "${arches[@]}"; do
    deb=$(compgen -G "$root/dist/bench565_*_$arch.deb")
    if [ "$arch" = "$native" ]; then
        "$root/tests/package/fresh_install.sh" "$deb" || status=1
    else
        "$root/tests/package/unpacked_verify.sh" "$deb" || status=1
    fi
done
[ "$status" = 0 ] && echo "package-test: the packages for ${arches[*]} passed"
exit "$status"
