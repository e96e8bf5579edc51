#!/usr/bin/env bash
# Regenerate data/bunnybig.3do from the bunny model of Debian's glmark2-data package with
# the project's converter. The result is the same bytes every time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test data
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DBENCH_CONVERTERS=ON >/dev/null
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" --target mesh_to_3do
# Turned to face the viewer, 9600 units (4800 after the program's divisor 2) tall, its
# bounding box centred where the scene's pose puts the screen centre: about 180 pixels tall
# in the middle of the 320 x 240 screen.
"$root/build/converters/mesh_3do/mesh_to_3do" --turn 90 --height 9600 --center 0,8192,0 \
    /usr/share/glmark2/models/bunny.obj "$root/data/bunnybig.3do"
