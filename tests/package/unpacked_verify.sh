#!/usr/bin/env bash
# An ARM package on this machine: its fields and files (lib.sh), then unpacked with dpkg-deb -x
# and run under qemu-user with the target's libraries from multiarch (scripts/setup.sh cross):
# each companion command's verify (every checkpoint must match) and a short run, with the
# package's own data files, from a folder of neither the package nor the sources.
#   tests/package/unpacked_verify.sh DEB
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/../.." && pwd)
. "$here/lib.sh"
deb=$(realpath -- "${1:?usage: unpacked_verify.sh DEB}")
arch=$(dpkg-deb -f "$deb" Architecture)
case "$arch" in
arm64) qemu="qemu-aarch64" ;;
armhf) qemu="qemu-arm" ;;
*) package_fail "$deb: the architecture $arch is not one run under qemu-user here" ;;
esac
check_package "$deb" "$arch" "$sources"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
data=$scratch/root/usr/share/bench565
for profile in handheld desktop; do
    cli=$scratch/root/usr/bin/benchcli_$profile
    timeout 1200 "$qemu" -L / "$cli" verify --data "$data" >"verify-$profile.txt" 2>&1 ||
        package_fail "$arch benchcli_$profile verify: $(grep -v ': ok$' "verify-$profile.txt" | head -20)"
    [ "$(tail -n 1 "verify-$profile.txt")" = "benchcli_$profile: 24 of 24 checkpoints match" ] ||
        package_fail "$arch benchcli_$profile verify ended: $(tail -n 1 "verify-$profile.txt")"
    timeout 1200 "$qemu" -L / "$cli" run --data "$data" --frames 3 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 \
        --json "$profile.json" >/dev/null 2>"run-$profile.txt" ||
        package_fail "$arch benchcli_$profile run: $(tail -n 5 "run-$profile.txt")"
    python3 - "$profile.json" "$profile" <<'PY' || package_fail "$arch benchcli_$profile run: incomplete results"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["profile"] == sys.argv[2] and doc["complete"] is True, doc
assert doc["verification"]["result"] == "passed", doc["verification"]
assert [t["frames_drawn"] for t in doc["tests"]] == [3] * 7, doc["tests"]
PY
    echo "package: $arch benchcli_$profile: verify 24 of 24, a short run"
done
