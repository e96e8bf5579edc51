#!/usr/bin/env bash
# Build the Debian packages for this machine and both ARM targets (scripts/package.sh: lintian
# with no errors), then check them: this machine's installed with apt into a fresh Debian
# system, run from the PATH and removed (tests/package/fresh_install.sh); the ARM ones unpacked
# and run under qemu-user (tests/package/unpacked_verify.sh); then all three installed by the
# fleet playbook on hosts of their own architectures (tests/fleet/arch_hosts_test.sh; skipped,
# with its reason, where binfmt_misc or namespaces cannot be had). The fresh system and the
# fleet hosts' roots are made while the packages build (they wait mostly on the network).
# Needs root for the fresh system.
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
# The fleet hosts' roots, kept between runs (tests/fleet/host_roots.sh): made now where missing;
# the fleet test says why where they cannot be.
"$root/tests/fleet/host_roots.sh" amd64 arm64 armhf >"$root/build-fresh/host-roots.log" 2>&1 &
roots=$!

status=0
for arch in "${arches[@]}"; do
    "$root/scripts/package.sh" "$arch" || { echo "package-test: the $arch package FAILED" >&2; status=1; }
done
wait "$prepare" || { cat "$root/build-fresh/prepare.log" >&2; echo "package-test: no fresh system" >&2; status=1; }
wait "$roots" || true
[ "$status" = 0 ] || exit 1

for arch in "${arches[@]}"; do
    deb=$(compgen -G "$root/dist/bench565_*_$arch.deb")
    if [ "$arch" = "$native" ]; then
        "$root/tests/package/fresh_install.sh" "$deb" || status=1
    else
        "$root/tests/package/unpacked_verify.sh" "$deb" || status=1
    fi
done
fleet=0
"$root/tests/fleet/arch_hosts_test.sh" "$root" "$root/dist" || fleet=$?
case "$fleet" in
0) ;;
77) echo "package-test: the fleet test over the three architectures was skipped" ;;
*) echo "package-test: the fleet test over the three architectures FAILED" >&2; status=1 ;;
esac
[ "$status" = 0 ] && echo "package-test: the packages for ${arches[*]} passed"
exit "$status"
