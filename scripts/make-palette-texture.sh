#!/usr/bin/env bash
# Rebuild data/draculf.bin, the rotozoomer's 128 x 128 palette texture, from the wooden
# crate picture in Debian's glmark2-data package (GPL-3+). The result is the same bytes on
# every run; the converter's tests check the shipped file against this same command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_picture=/usr/share/glmark2/textures/crate-base.png

"$root/scripts/setup.sh" test data
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DBENCH_CONVERTERS=ON
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" --target make_palette_texture

# One quantiser thread, so that the result cannot depend on the machine's core count.
OMP_NUM_THREADS=1 "$root/build/converters/palette_texture/make_palette_texture" \
    --size 128 "$source_picture" "$root/data/draculf.bin"
