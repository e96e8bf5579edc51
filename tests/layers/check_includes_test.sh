#!/usr/bin/env bash
# The layer check itself: it passes on the sources as they are, and on a copy of them with
# one include planted it fails and names what is wrong.
# Usage: check_includes_test.sh SOURCE_DIR
set -u
SOURCE=$1
CHECK=$(dirname "$0")/check_includes.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0

fresh_copy() {
    rm -rf "$WORK/src"
    mkdir "$WORK/src"
    for layer in app bench effects raster geometry text platform profile programs converters; do
        cp -r "$SOURCE/$layer" "$WORK/src/$layer"
    done
}

# case: file, edit (a sed script), expected exit status, expected line of output ("" for none)
CASES=(
    'geometry/vector.cpp|1i #include "bench/schedule.h"|1|geometry/vector.cpp:1: "bench/schedule.h" points up (geometry is below bench)'
    'raster/tables.h|$a #include "effects/bunny.h"|1|"effects/bunny.h" points up (raster is below effects)'
    'platform/pixel.h|$a #include "app/start.h"|1|"app/start.h" points up (platform is below app)'
    'text/font.h|$a #include "../app/start.h"|1|"../app/start.h" does not name a layer folder'
    'effects/fill.cpp|$a #include "fill.h"|1|"fill.h" does not name a layer folder'
    'geometry/mesh.cpp|$a #include "app/start.h"|1|geometry/mesh.cpp:'
    'effects/fill.cpp|$a #include "raster/tables.h"|0|'
    'app/start.cpp|$a #include "platform/pacing.h"|0|'
    'programs/benchcli/commands/list_command.cpp|$a #include "converters/mesh_3do/model.h"|1|programs/benchcli/commands/list_command.cpp:'
    'converters/mesh_3do/edges.cpp|$a #include "programs/benchcli/commands/cli.h"|1|"programs/benchcli/commands/cli.h" is neither a layer nor converters/mesh_3do'
    'converters/palette_texture/picture.cpp|$a #include "converters/mesh_3do/model.h"|1|is neither a layer nor converters/palette_texture'
    'programs/benchcli/commands/list_command.cpp|$a #include "cli.h"|1|"cli.h" does not name a folder'
    'programs/benchcli/commands/list_command.cpp|$a #include "tests/unit/sdl_test_support.h"|1|"tests/unit/sdl_test_support.h" is neither a layer'
    'programs/benchcli/commands/list_command.cpp|$a #include "app/start.h"|0|'
    'programs/benchcli/text/messages.cpp|$a #include "programs/benchcli/files/output_file.h"|1|programs/benchcli/text/messages.cpp:26: "programs/benchcli/files/output_file.h" points up (text is below files)'
    'programs/benchcli/device/clock.h|$a #include "programs/benchcli/measure/figures.h"|1|points up (device is below measure)'
    'programs/benchcli/commands/list_command.cpp|$a #include "programs/benchcli/cli.h"|1|"programs/benchcli/cli.h" does not name a job folder'
    'programs/benchcli/measure/figures.cpp|$a #include "programs/benchcli/device/clock.h"|0|'
    'converters/mesh_3do/tests/convert_test.cpp|$a #include "converters/mesh_3do/model.h"|0|'
)

fresh_copy
if ! out=$("$CHECK" "$WORK/src" 2>&1); then
    echo "FAIL: the check fails on the sources as they are:"
    echo "$out"
    failed=1
fi

for case in "${CASES[@]}"; do
    IFS='|' read -r file edit status expected <<<"$case"
    fresh_copy
    sed -i "$edit" "$WORK/src/$file"
    out=$("$CHECK" "$WORK/src" 2>&1)
    got=$?
    if [ "$got" != "$status" ]; then
        echo "FAIL: $file edited with '$edit': exit status $got, expected $status"
        echo "$out"
        failed=1
    elif [ -n "$expected" ] && ! grep -qF -- "$expected" <<<"$out"; then
        echo "FAIL: $file edited with '$edit': no line with: $expected"
        echo "$out"
        failed=1
    else
        echo "ok: $file edited with '$edit' (exit status $got)"
    fi
done
exit $failed
