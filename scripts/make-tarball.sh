#!/usr/bin/env bash
# Package the programs of a build with the data files as the tarball a device unpacks:
#   scripts/make-tarball.sh ARCH RUN_DIR [OUT_DIR]    -> OUT_DIR/bench565-ARCH.tar.gz
# RUN_DIR holds the four programs (a build's run/ folder); OUT_DIR is dist/ by default. The
# programs are stripped with STRIP (default: strip), a cross build's own strip for its
# architecture. The tarball is written beside its name and renamed into place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 ARCH RUN_DIR [OUT_DIR]" >&2
    exit 2
fi
arch=$1
run_dir=$2
out=${3:-$root/dist}
case "$arch" in
'' | *[!A-Za-z0-9_]*) echo "make-tarball: ARCH '$arch': letters, digits and _ only" >&2; exit 2 ;;
esac
programs=(bench_handheld bench_desktop benchcli_handheld benchcli_desktop)
for program in "${programs[@]}"; do
    if [ ! -x "$run_dir/$program" ]; then
        echo "make-tarball: no program $run_dir/$program (build it first)" >&2
        exit 1
    fi
done
mkdir -p "$out"
name="bench565-$arch"
work=$(mktemp -d "$out/.$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir -p "$stage/results"
for program in "${programs[@]}"; do
    "${STRIP:-strip}" -o "$stage/$program" "$run_dir/$program"
done
cp "$root"/data/*.bin "$root"/data/*.3do "$stage/"
version=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
sed -e "s|@ARCH@|$arch|g" -e "s|@VERSION@|$version|g" "$root/scripts/device-readme.txt" >"$stage/README"
tar -czf "$work/$name.tar.gz" -C "$work" "$name"
mv "$work/$name.tar.gz" "$out/$name.tar.gz"
echo "make-tarball: $out/$name.tar.gz"
