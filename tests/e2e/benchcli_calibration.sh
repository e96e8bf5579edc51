#!/usr/bin/env bash
# The calibration loop's bests of the last runs kept between runs: a run made wholly slower than
# the machine's usual best is marked DISTURBED (slow machine) and compare says so; every run
# adds its best, the oldest of ten dropped; kept bests of another machine or build are not
# used; a file not of its form is warned about and replaced, a line or time not of its form
# dropped alone; and a run that cannot keep it warns and goes on. Only the marks are checked,
# never a speed: the kept bests are made up, far beyond what any machine's run gives (0.05 ms,
# the least the calibration loop can take on any core, is kept; benchcli_calibration_file.py
# tries what is not).
# Usage: benchcli_calibration.sh BENCHCLI DATA_DIR
set -u
CLI=$1
DATA=$2
WORK=$(mktemp -d)
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"
export XDG_STATE_HOME=$WORK/state
kept=$WORK/state/bench565/calibration
run() { "$CLI" run --data "$DATA" --tests 1 --frames 50 --workers 2 --max-workers 2 --min-seconds 0 --json "$@" \
    >"$1.txt" 2>"$1.err" || fail "run $1: $(cat "$1.err")"; }

# The first run keeps its best, under the machine and build its file names.
run first.json
[ -f "$kept" ] || fail "no calibration file after a run: $(ls -R state 2>&1)"
python3 - "$kept" first.json <<'PY' || fail "the kept best: $(cat "$kept")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
d = json.load(open(sys.argv[2]))
key = d["machine"]["cpu"] + " | " + d["build"]["compiler"] + " | " + d["build"]["flags"]
assert lines[0] == "bench565-calibration 1" and lines[-1] == "", lines
ms, k = lines[1].split(" ", 1)
assert k == key and abs(float(ms) - d["sentinel_best_ms"]) < 1e-5, (lines, key, d["sentinel_best_ms"])
assert d["sentinel_reference_ms"] is None, d["sentinel_reference_ms"]
assert "slow machine" not in d["tests"][0]["causes"], d["tests"][0]
PY
key=$(python3 -c 'import sys; print(open(sys.argv[1]).read().split("\n")[1].split(" ", 1)[1])' "$kept")
# The kept times of exactly this key, one per line.
kept_ms() { python3 -c 'import sys
for line in open(sys.argv[1]).read().split("\n")[1:]:
    if line.partition(" ")[2] == sys.argv[2]: print(line.partition(" ")[0])' "$kept" "$key"; }

# The machine's usual best from the kept bests of its last runs (made up: 0.05 ms is faster
# and 1000 ms slower than any run): the fastest of fewer than five, then the second
# fastest (the third of ten), so that one lucky run does not set it. (kept bests, the usual
# best, whether this run is marked slow machine)
while read -r times usual slow; do
    printf 'bench565-calibration 1\n%s %s\n2.500000 another machine\n' "$times" "$key" >"$kept"
    run slow.json
    python3 - "$usual" "$slow" <<'PY' || fail "the kept bests $times: $(cat slow.json.txt)"
import json, sys
d = json.load(open("slow.json"))
t = d["tests"][0]
assert d["sentinel_reference_ms"] == float(sys.argv[1]), d["sentinel_reference_ms"]
assert ("slow machine" in t["causes"]) == (sys.argv[2] == "yes") and t["disturbed"] >= (sys.argv[2] == "yes"), t
PY
    # This run's best added, the oldest of ten dropped, its line now the last (the lines are in
    # the order they were last kept); the other machine's line as it was.
    python3 - "$kept" "$key" "$times" <<'PY' || fail "the kept bests after $times: $(cat "$kept")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
before = [float(x) for x in sys.argv[3].split(",")]
assert lines[0] == "bench565-calibration 1" and lines[1] == "2.500000 another machine" and lines[3] == "", lines
times, key = lines[2].split(" ", 1)
times = [float(x) for x in times.split(",")]
assert key == sys.argv[2] and times[:-1] == before[-9:], (times, before)
assert times[-1] == round(json.load(open("slow.json"))["sentinel_best_ms"], 6), times
PY
done <<'CASES'
0.05 0.05 yes
1000,0.05,1000,1000 0.05 yes
1000,0.05,1000,1000,1000 1000 no
0.05,1000,0.05,1000,1000 0.05 yes
0.05,1000,1000,1000,1000,1000,1000,1000,1000,0.05 1000 no
0.05,0.05,0.05,1000,1000,1000,1000,1000,1000,1000 0.05 yes
1000 1000 no
CASES
# A slow machine is said once, in the table, and by compare.
printf 'bench565-calibration 1\n0.05 %s\n' "$key" >"$kept"
run slow.json
grep -q "warning: the machine was slow through the whole run: the calibration loop's best took .* its usual best kept for this machine in $kept; every test is marked DISTURBED (slow machine)" slow.json.err ||
    fail "no warning: $(cat slow.json.err)"
grep -Eq "^1 Plasma .*DISTURBED \((.*, )?slow machine\)" slow.json.txt || fail "the table does not say so: $(cat slow.json.txt)"
"$CLI" compare first.json slow.json >compare.txt 2>&1
# The baseline may itself be disturbed on a busy machine: then compare says so first.
grep -Eq "^1 Plasma .*  unsure: disturbed in (this run \((.*, )?slow machine\)|the baseline)" compare.txt ||
    fail "compare: $(cat compare.txt)"

# Kept bests of another build only: not used, and this build's line is added.
printf 'bench565-calibration 1\n0.05 %s (another build)\n' "$key" >"$kept"
run other.json
python3 - <<'PY' || fail "marked with another build's best: $(cat other.json.txt)"
import json
d = json.load(open("other.json"))
assert d["sentinel_reference_ms"] is None and "slow machine" not in d["tests"][0]["causes"], d
PY
[ "$(kept_ms | tr -cd , | wc -c)" = 0 ] && [ -n "$(kept_ms)" ] || fail "this build's line: $(cat "$kept")"

# Files not of the form: warned about, not used, replaced by one that is; a line or a time not
# of the form: warned about and dropped alone. (the file, the warning's end)
while IFS='|' read -r bad said; do
    printf "$bad" >"$kept"
    run bad.json
    grep -qF "warning: the calibration file $kept$said" bad.json.err || fail "no warning for '$bad': $(cat bad.json.err)"
    python3 - <<'PY' || fail "marked with the file '$bad': $(cat bad.json.txt)"
import json
assert "slow machine" not in json.load(open("bad.json"))["tests"][0]["causes"]
PY
    [ "$(head -1 "$kept")" = "bench565-calibration 1" ] && [ -n "$(kept_ms)" ] || fail "not replaced: $(cat "$kept")"
done <<'BAD'
not a calibration file\n| is not used: its first line is not "bench565-calibration 1"
bench565-calibration 1\nfast machine\n|: line 2 is dropped: not a list of times in ms and a machine; the rest of it is used
bench565-calibration 1\n-1 x\n|: -1 ms on line 2 is not used: not a time from 0.05 to 1000000 ms; the rest of it is used
bench565-calibration 1\nnan x\n|: nan ms on line 2 is not used: not a time from 0.05 to 1000000 ms; the rest of it is used
bench565-calibration 1\n0.000001 x|: line 2 is dropped: it has no end; the rest of it is used
| is not used: it is empty
BAD
# Larger than any such file, or a FIFO in its place: refused unread, without waiting.
head -c 1100000 /dev/zero | tr '\0' 'x' >"$kept"
run big.json
grep -q "is not used: it is larger than 1 MiB" big.json.err || fail "a large file: $(cat big.json.err)"
rm -f "$kept" && mkfifo "$kept"
timeout 60 "$CLI" run --data "$DATA" --tests 1 --frames 50 --workers 2 --max-workers 2 --min-seconds 0 \
    --json fifo.json >fifo.json.txt 2>fifo.json.err || fail "run with a FIFO: $(cat fifo.json.err)"
grep -q "is not used: it is a FIFO" fifo.json.err || fail "a FIFO: $(cat fifo.json.err)"
[ -f "$kept" ] && [ ! -p "$kept" ] || fail "the FIFO was not replaced"

# A folder where the best cannot be kept: a warning, and the run's files all the same.
rm -rf state && mkdir state && chmod a-w state
if ! touch state/probe 2>/dev/null; then
    run readonly.json
    grep -q "warning: the calibration file $kept was not kept: cannot make $WORK/state/bench565: Permission denied" \
        readonly.json.err ||
        fail "no warning: $(cat readonly.json.err)"
    [ -s readonly.json ] || fail "no results file"
fi
chmod u+w state
# With neither XDG_STATE_HOME nor HOME, nothing is kept and nothing is said.
env -u XDG_STATE_HOME -u HOME "$CLI" run --data "$DATA" --tests 1 --frames 50 --workers 2 --max-workers 2 \
    --min-seconds 0 --json nohome.json >nohome.json.txt 2>nohome.json.err || fail "run without HOME: $(cat nohome.json.err)"
! grep -q "calibration file" nohome.json.err || fail "without HOME: $(cat nohome.json.err)"
echo PASS
