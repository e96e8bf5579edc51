#!/usr/bin/env bash
# Makes the report's fixture files with real short runs of the companion commands on this
# machine, each run pinned to one core:
#   handheld-quiet     a quiet core, with --frame-times and --results-bmp
#   handheld-busy      the same core shared with two busy loops, with --frame-times
#   handheld-html      a label of HTML and quotes, three tests only
#   handheld-window    --window under Xvfb (another mode)
#   handheld-frames10  --frames 10 (other frame ranges)
#   handheld-stopped   interrupted by SIGINT (incomplete)
#   handheld-altered   a changed draculf.bin and --ignore-verify (failed check, other SHA-256)
#   desktop            the other profile
#   handheld-format1   format 1, when an older companion command that writes it is given
# and, in latest/, runs of the format written now, each with a kept clock of its own:
#   quiet              a quiet core (--tolerance 100: two halves of workers never disagree)
#   time-sliced        the same core shared with two busy loops: every test disturbed
# Usage: make-fixtures.sh BUILD_DIR [FORMAT1_BENCHCLI]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
old=${2:-}
out=$here/fixtures
data=$here/../../../data
core=${FIXTURE_CORE:-2}
work=$(mktemp -d)
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
short=(--data "$data" --repeat 2 --min-seconds 0 --frames 20)
run() { taskset -c "$core" "$build/run/benchcli_$1" run "${@:2}" >/dev/null 2>&1; }

run handheld "${short[@]}" --label quiet-pc --frame-times --json "$out/handheld-quiet.json" \
    --results-bmp "$out/handheld-quiet.bmp"

for _ in 1 2; do taskset -c "$core" sh -c 'while :; do :; done' & busy+=($!); done
run handheld "${short[@]}" --label busy-pc --frame-times --json "$out/handheld-busy.json"
for pid in "${busy[@]}"; do kill "$pid"; done
busy=()

run handheld "${short[@]}" --tests 0,plasma,6 --label '<script>alert("x")</script> & <b>"bold"</b>' \
    --json "$out/handheld-html.json"

Xvfb :97 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=:97 run handheld "${short[@]}" --window --label window-pc --json "$out/handheld-window.json"
kill "$xvfb"
xvfb=""

run handheld --data "$data" --repeat 2 --min-seconds 0 --frames 10 --label short-pc \
    --json "$out/handheld-frames10.json"

# Five runs of a tenth of a second a test, stopped after a second.
taskset -c "$core" "$build/run/benchcli_handheld" run --data "$data" --repeat 5 --min-seconds 0.1 \
    --frames 20 --label stopped-pc --json "$out/handheld-stopped.json" >/dev/null 2>&1 &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid" || true

# The last texel of the rotozoomers' texture changed: the file is still valid, its pictures not.
mkdir "$work/altered"
cp "$data/bunnybig.3do" "$data/draculf.bin" "$work/altered/"
printf '\001' | dd of="$work/altered/draculf.bin" bs=1 seek=$(($(stat -c %s "$data/draculf.bin") - 1)) \
    conv=notrunc status=none
run handheld --data "$work/altered" --repeat 2 --min-seconds 0 --frames 20 --ignore-verify \
    --label altered-pc --json "$out/handheld-altered.json"

run desktop "${short[@]}" --label quiet-pc --json "$out/desktop.json"

mkdir -p "$out/latest"
latest=(--data "$data" --workers 4 --min-seconds 0.05 --frames 20 --tolerance 100)
XDG_STATE_HOME=$work/state-quiet run handheld "${latest[@]}" --label quiet --json "$out/latest/quiet.json"
for _ in 1 2; do taskset -c "$core" sh -c 'while :; do :; done' & busy+=($!); done
XDG_STATE_HOME=$work/state-busy run handheld "${latest[@]}" --label time-sliced --json "$out/latest/time-sliced.json"
for pid in "${busy[@]}"; do kill "$pid"; done
busy=()

if [ -n "$old" ]; then
    (cd "$work" && taskset -c "$core" "$old" run --data "$data" --frames 20 --json "$out/handheld-format1.json" \
        >/dev/null 2>&1)
fi
ls -l "$out"
