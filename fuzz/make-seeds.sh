#!/usr/bin/env bash
# Remake the seed corpora in fuzz/corpus/ with the project's own converters: a small
# pyramid model and two small palette images, each with cut-short copies. The same bytes on
# every run. Inputs kept from past fuzzing (regression-*) are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
corpus=$root/fuzz/corpus
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target mesh_to_3do make_palette_texture >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first n bytes of a file.
cut_to() { head -c "$2" "$1" >"$3"; }

# --- models -------------------------------------------------------------------------------
rm -f "$corpus"/mesh/seed-*
# A square pyramid: four triangles round a quad base, which the converter splits in two.
cat >"$work/pyramid.obj" <<'OBJ'
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v 0 2 0
f 1 2 5
f 2 3 5
f 3 4 5
f 4 1 5
f 4 3 2 1
OBJ
"$build/converters/mesh_3do/mesh_to_3do" --height 400 "$work/pyramid.obj" "$corpus/mesh/seed-pyramid.3do" >/dev/null
model=$corpus/mesh/seed-pyramid.3do
word() { od -An -tu4 -j "$((4 * $2))" -N4 --endian=little "$1" | tr -d ' '; }
vertices=$(word "$model" 0) edges=$(word "$model" 1)
vertex_end=$((12 + 12 * vertices))
edge_end=$((vertex_end + 8 * edges))
size=$(stat -c %s "$model")
cut_to "$model" 0 "$corpus/mesh/seed-empty.3do"
cut_to "$model" 10 "$corpus/mesh/seed-cut-in-header.3do"
cut_to "$model" 12 "$corpus/mesh/seed-header-only.3do"
cut_to "$model" $((vertex_end - 6)) "$corpus/mesh/seed-cut-in-vertices.3do"
cut_to "$model" $((edge_end - 2)) "$corpus/mesh/seed-cut-in-edges.3do"
cut_to "$model" $((size - 1)) "$corpus/mesh/seed-cut-in-faces.3do"
head -c 12 /dev/zero >"$corpus/mesh/seed-no-elements.3do"
# One fault of each kind the reader refuses, and trailing bytes, which it ignores.
# The escapes for printf of one little-endian 32-bit word.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# A copy of the pyramid with the 32-bit word at byte offset $2 replaced by $3.
patched() {
    cp "$model" "$1"
    printf "$(le32 "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
printf "$(le32 -1)$(le32 0)$(le32 0)" >"$corpus/mesh/seed-negative-count.3do"
printf "$(le32 3)$(le32 0)$(le32 262145)" >"$corpus/mesh/seed-too-many-faces.3do"
patched "$corpus/mesh/seed-bad-edge-index.3do" "$vertex_end" -1
patched "$corpus/mesh/seed-bad-face-index.3do" "$edge_end" "$vertices"
# 2^31 - 1 - 65536 units: beyond the coordinate limit at the scene's scale 2, beyond 32 bits
# at scale 0.5.
patched "$corpus/mesh/seed-far-vertex.3do" 12 2147483647
# 19115 units: 9557, the coordinate limit, at scale 2; beyond it at scale 0.5.
patched "$corpus/mesh/seed-vertex-at-limit.3do" 12 $((65536 + 19115))
{ cat "$model"; printf 'trailing'; } >"$corpus/mesh/seed-trailing-bytes.3do"

# --- palette images -----------------------------------------------------------------------
rm -f "$corpus"/palette_texture/seed-*
# A binary PPM of width x height whose colours depend on the position.
ppm() {
    local width=$1 height=$2 x y
    printf 'P6\n%d %d\n255\n' "$width" "$height"
    for ((y = 0; y < height; y++)); do
        for ((x = 0; x < width; x++)); do
            printf "\\x$(printf %02x $((x * 255 / width)))\\x$(printf %02x $((y * 255 / height)))\\x$(printf %02x $(((x + y) * 37 % 256)))"
        done
    done
}
convert_picture() {
    ppm "$1" "$2" >"$work/picture.ppm"
    OMP_NUM_THREADS=1 "$build/converters/palette_texture/make_palette_texture" "$work/picture.ppm" "$3" >/dev/null
}
convert_picture 5 3 "$corpus/palette_texture/seed-5x3.bin"
convert_picture 16 16 "$corpus/palette_texture/seed-16x16.bin"
image=$corpus/palette_texture/seed-16x16.bin
convert_picture 128 1 "$corpus/palette_texture/seed-128x1.bin"
convert_picture 1 128 "$corpus/palette_texture/seed-1x128.bin"
cut_to "$image" 0 "$corpus/palette_texture/seed-empty.bin"
cut_to "$image" 1 "$corpus/palette_texture/seed-cut-in-size.bin"
cut_to "$image" 2 "$corpus/palette_texture/seed-size-only.bin"
cut_to "$image" 400 "$corpus/palette_texture/seed-cut-in-palette.bin"
cut_to "$image" $(($(stat -c %s "$image") - 1)) "$corpus/palette_texture/seed-cut-in-pixels.bin"
# A copy of the 16 x 16 image with width and height bytes $2 and $3.
resized() { { printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")"; tail -c +3 "$image"; } >"$1"; }
resized "$corpus/palette_texture/seed-no-width.bin" 0 16
resized "$corpus/palette_texture/seed-too-tall.bin" 16 129
{ cat "$image"; printf 'trailing'; } >"$corpus/palette_texture/seed-trailing-bytes.bin"

ls -l "$corpus"/mesh "$corpus"/palette_texture
