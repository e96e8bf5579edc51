#!/usr/bin/env bash
# One headless run of every test in both profiles under valgrind's memcheck, with the
# companion command of a build (default build/): the complete schedule, or at most
# VALGRIND_FRAMES frames a test when that is set. Fails on any memcheck error or a definitely
# lost block. The model's arrays and the static tables live until exit by design; they show
# as "still reachable" and are not errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
frames=()
note=""
if [ -n "${VALGRIND_FRAMES:-}" ]; then frames=(--frames "$VALGRIND_FRAMES"); note=" (at most $VALGRIND_FRAMES frames a test)"; fi
logs=$(mktemp -d)
pids=()
for profile in handheld desktop; do
    # The tests are drawn in a worker process, the command started again: traced too, each
    # process with a log of its own.
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --trace-children=yes --log-file="$logs/$profile.%p.log" "$build/run/benchcli_$profile" run \
        --workers 1 --max-workers 1 --min-seconds 0 --data "$root/data" "${frames[@]}" \
        >"$logs/$profile.out" 2>"$logs/$profile.err" &
    pids+=($!)
done
status=0
for i in 0 1; do
    profile=$([ $i = 0 ] && echo handheld || echo desktop)
    if wait "${pids[$i]}"; then
        echo "valgrind: $profile$note: $(cat "$logs/$profile".*.log | grep -E 'ERROR SUMMARY' | sed 's/^==[0-9]*== //' |
            paste -sd ';' -)"
    else
        echo "valgrind: $profile FAILED:" >&2
        cat "$logs/$profile".*.log "$logs/$profile.err" >&2
        status=1
    fi
done
rm -rf "$logs"
exit $status
