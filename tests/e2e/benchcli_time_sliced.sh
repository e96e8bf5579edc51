#!/usr/bin/env bash
# A run that shares its core with a busy loop is marked time-sliced, and compare withholds its
# verdicts saying so; asked to settle first, it finds the core busy, waits and warns. Only the
# marks are checked, never a speed.
# Usage: benchcli_time_sliced.sh BENCHCLI DATA_DIR
set -u
CLI=$1
DATA=$2
WORK=$(mktemp -d)
busy=
trap '[ -n "$busy" ] && kill "$busy" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

# One of the CPUs this test may use, for the run and the loop both.
cpu=$(python3 -c "import os; print(min(os.sched_getaffinity(0)))")
run() { taskset -c "$cpu" "$CLI" run --data "$DATA" --tests 1 --frames 100 --workers 2 --max-workers 2 \
    --min-seconds 0.5 --json "$@" >"$1.txt" 2>"$1.err" || fail "run $1: $(cat "$1.err")"; }
run quiet.json
taskset -c "$cpu" sh -c 'while :; do :; done' &
busy=$!
run sliced.json --settle 1
kill "$busy"
busy=

python3 - <<'PY' || fail "not marked time-sliced: $(cat sliced.json.txt)"
import json
t = json.load(open("sliced.json"))["tests"][0]
assert t["disturbed"] is True and "time-sliced" in t["causes"], t
assert t["disturbance"]["cpu_share"] < 0.9 and t["disturbance"]["runs_left_out"] == 2, t["disturbance"]
PY
python3 - "$cpu" <<'PY' || fail "the busy core is not recorded: $(cat sliced.json.err)"
import json, sys
cpu = int(sys.argv[1])
c = json.load(open("sliced.json"))["conditions"]
assert c["affinity"] == [cpu] and cpu in c["busy_cpus_start"] and c["settled_seconds"] >= 1, c
assert c["warning"].startswith("none of the CPUs this run may use (%d) is idle" % cpu), c
PY
grep -q "none of the CPUs this run may use ($cpu) is idle.*; waiting up to 1 s for the machine to settle" sliced.json.err &&
    grep -q "warning: none of the CPUs this run may use ($cpu) is idle.* after the wait: the figures may be disturbed" \
        sliced.json.err || fail "no wait or warning: $(cat sliced.json.err)"
grep -Eq "^1 Plasma .*DISTURBED \(time-sliced" sliced.json.txt || fail "the table does not say so: $(cat sliced.json.txt)"
grep -q "warning: test 1 Plasma was disturbed in every run (time-sliced" sliced.json.err ||
    fail "no warning: $(cat sliced.json.err)"
"$CLI" compare sliced.json quiet.json >compare.txt 2>compare.err || fail "compare: $(cat compare.err)"
grep -Eq "^1 Plasma .*  unsure: disturbed in the baseline \(time-sliced" compare.txt ||
    fail "compare gives a verdict: $(cat compare.txt)"
"$CLI" compare quiet.json sliced.json >compare.txt 2>compare.err || fail "compare: $(cat compare.err)"
grep -Eq "^1 Plasma .*  unsure: disturbed in (this run \(time-sliced|the baseline)" compare.txt ||
    fail "compare gives a verdict: $(cat compare.txt)"
grep -q "^FLAGGED: 1 test disturbed or unsettled in this run" compare.txt || fail "compare: $(cat compare.txt)"
echo "time-sliced run: marked"
