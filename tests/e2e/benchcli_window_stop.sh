#!/usr/bin/env bash
# The companion command's windowed run ended from its window, once by a real Escape key press
# and once by the window manager's close request, after a pass has finished: like SIGINT, the
# finished passes are written, marked incomplete, the table says so and the status is 130.
# Usage: benchcli_window_stop.sh BENCHCLI SEND_CLOSE_REQUEST
set -u
CLI=$1
E2E_SEND_CLOSE=$2
. "$(dirname "$0")/lib.sh"
e2e_setup

for how in escape close; do
    run=$E2E_WORK/$how
    e2e_start "$run" "$CLI" run --window --tests 0,1 --frames 5 --repeat 1000 --workers 1 --max-workers 1 \
        --min-seconds 0.05 --json "$E2E_WORK/$how.json"
    e2e_window
    for _ in $(seq 600); do grep -q ": pass 1 of 2000: 0 Blitting Test: " "$run/stderr" && break; sleep 0.05; done
    grep -q ": pass 1 of 2000: " "$run/stderr" || e2e_fail "$how: no pass finished"
    case "$how" in
    escape) e2e_key Escape ;;
    close) e2e_close ;;
    esac
    e2e_wait_exit 60
    [ "$E2E_STATUS" = 130 ] || e2e_fail "$how: status $E2E_STATUS, expected 130"
    case "$how" in
    escape) grep -q ": stopped: Escape was pressed$" "$run/stderr" || e2e_fail "$how: no message" ;;
    close) grep -q ": stopped: the window was closed$" "$run/stderr" || e2e_fail "$how: no message" ;;
    esac
    grep -q "run interrupted; the figures are of the tests finished" "$run/stdout" ||
        e2e_fail "$how: the table does not say the run is incomplete: $(cat "$run/stdout")"
    python3 - "$E2E_WORK/$how.json" <<'PY' || e2e_fail "$how: the results file: $(head -c 800 "$E2E_WORK/$how.json")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["complete"] is False and doc["mode"] == "window"
assert doc["tests"] and doc["tests"][0]["name"] == "Blitting Test"
assert 1 <= len(doc["tests"][0]["runs_fps"]) < 1000
PY
    echo "ok: $how during a windowed run -> status 130, finished passes written, marked incomplete"
done
