#!/usr/bin/env bash
# Makes the picture of a report in docs/report.md, docs/report.png, from real runs of the companion
# commands on this machine, kept in docs/showcase/: the same build timed on one core alone and
# on that core shared with one, then two, busy loops (three "devices" of known speed), plus one
# run of the desktop profile, which the report charts in a group of its own. The picture is the
# page's first screen as headless Chromium shows it in a window of 1400 x 900.
# Usage: docs/make-showcase.sh BUILD_DIR        (SHOWCASE_CORE: the core to run on, default the last)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$here/showcase
data=$here/../data
core=${SHOWCASE_CORE:-$(($(nproc) - 1))}
work=$(mktemp -d)
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
options=(--data "$data" --repeat 3 --min-seconds 0.2)
run() { taskset -c "$core" "$build/run/benchcli_$1" run "${options[@]}" "${@:2}" >/dev/null 2>&1; }
mkdir -p "$out"
rm -f "$out"/*.json

run handheld --label "own-core" --json "$out/own-core.json"
for loops in 1 2; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    busy+=($!)
    run handheld --label "shared-core-$loops" --json "$out/shared-core-$loops.json"
done
for pid in "${busy[@]}"; do kill "$pid"; done
busy=()
run desktop --label "own-core-desktop" --json "$out/own-core-desktop.json"

/usr/bin/python3 "$here/../programs/report/report.py" "$out" --baseline own-core -o "$work/report.html"
browser=$(command -v chromium || command -v chromium-browser)
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --hide-scrollbars \
    --user-data-dir="$work/profile" --window-size=1400,900 --screenshot="$work/shot.png" \
    "file://$work/report.html" >/dev/null 2>&1
/usr/bin/python3 - "$work/shot.png" "$here/report.png" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("RGB").quantize(64).save(sys.argv[2], optimize=True)
PY
ls -l "$out" "$here/report.png"
