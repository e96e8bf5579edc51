#!/usr/bin/env bash
# The measured clock's bests of the last runs kept between runs: a run made wholly below the
# machine's usual best is marked DISTURBED (slow machine) and compare says so; every run adds
# its best, the oldest of ten dropped; kept bests of another machine, cluster or build are not
# used; a file not of its form is warned about and replaced, a line or clock not of its form
# dropped alone; a run that cannot keep it warns and goes on; and the calibration file of
# earlier versions is left as it is, unread. Only the marks are checked, never a speed: the
# kept bests are made up, far beyond what any machine's run gives (20000 MHz, the most a core
# can be measured at, is kept; 1 MHz, the least; benchcli_clock_file.py tries what is not).
# Usage: benchcli_clock.sh BENCHCLI DATA_DIR
set -u
CLI=$1
DATA=$2
WORK=$(mktemp -d)
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"
export XDG_STATE_HOME=$WORK/state
kept=$WORK/state/bench565/clock
run() { "$CLI" run --data "$DATA" --tests 1 --frames 50 --workers 2 --max-workers 2 --min-seconds 0 --json "$@" \
    >"$1.txt" 2>"$1.err" || fail "run $1: $(cat "$1.err")"; }

# The first run keeps its best, under the machine and build its file names.
run first.json
[ -f "$kept" ] || fail "no clock file after a run: $(ls -R state 2>&1)"
python3 - "$kept" first.json <<'PY' || fail "the kept best: $(cat "$kept")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
d = json.load(open(sys.argv[2]))
cpus, parts = d["cluster"]["cpus"], []
while cpus:
    n = 1
    while n < len(cpus) and cpus[n] == cpus[0] + n:
        n += 1
    parts.append(str(cpus[0]) if n == 1 else "%d-%d" % (cpus[0], cpus[n - 1]))
    cpus = cpus[n:]
cluster = d["cluster"]["core_kind"] + " CPUs " + ",".join(parts)
key = " | ".join((d["machine"]["cpu"], cluster, d["build"]["compiler"], d["build"]["flags"]))
assert lines[0] == "bench565-clock 1" and lines[-1] == "", lines
mhz, k = lines[1].split(" ", 1)
assert k == key and abs(float(mhz) - d["clock"]["best_mhz"]) < 1e-3, (lines, key, d["clock"])
assert d["clock"]["reference_mhz"] is None and d["clock"]["best_mhz"] > 0, d["clock"]
assert "slow machine" not in d["tests"][0]["causes"], d["tests"][0]
PY
key=$(python3 -c 'import sys; print(open(sys.argv[1]).read().split("\n")[1].split(" ", 1)[1])' "$kept")
# The kept clocks of exactly this key, one per line.
kept_mhz() { python3 -c 'import sys
for line in open(sys.argv[1]).read().split("\n")[1:]:
    if line.partition(" ")[2] == sys.argv[2]: print(line.partition(" ")[0])' "$kept" "$key"; }

# The machine's usual best from the kept bests of its last runs (made up: 20000 MHz is higher
# and 1 MHz lower than any run's): the highest of fewer than five, then the second highest
# (the third of ten), so that one lucky run does not set it. (kept bests, the usual best,
# whether this run is marked slow machine)
while read -r clocks usual slow; do
    printf 'bench565-clock 1\n%s %s\n2.500 another machine\n' "$clocks" "$key" >"$kept"
    run slow.json
    python3 - "$usual" "$slow" <<'PY' || fail "the kept bests $clocks: $(cat slow.json.txt)"
import json, sys
d = json.load(open("slow.json"))
t = d["tests"][0]
assert d["clock"]["reference_mhz"] == float(sys.argv[1]), d["clock"]
assert ("slow machine" in t["causes"]) == (sys.argv[2] == "yes") and t["disturbed"] >= (sys.argv[2] == "yes"), t
PY
    # This run's best added, the oldest of ten dropped, its line now the last (the lines are in
    # the order they were last kept); the other machine's line as it was.
    python3 - "$kept" "$key" "$clocks" <<'PY' || fail "the kept bests after $clocks: $(cat "$kept")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
before = [float(x) for x in sys.argv[3].split(",")]
assert lines[0] == "bench565-clock 1" and lines[1] == "2.500 another machine" and lines[3] == "", lines
clocks, key = lines[2].split(" ", 1)
clocks = [float(x) for x in clocks.split(",")]
assert key == sys.argv[2] and clocks[:-1] == before[-9:], (clocks, before)
assert clocks[-1] == round(json.load(open("slow.json"))["clock"]["best_mhz"], 3), clocks
PY
done <<'CASES'
20000 20000 yes
1,20000,1,1 20000 yes
1,20000,1,1,1 1 no
20000,1,20000,1,1 20000 yes
20000,1,1,1,1,1,1,1,1,20000 1 no
20000,20000,20000,1,1,1,1,1,1,1 20000 yes
1 1 no
CASES
# A slow machine is said once, in the table, and by compare.
printf 'bench565-clock 1\n20000 %s\n' "$key" >"$kept"
run slow.json
grep -Eq "warning: the machine was slow through the whole run: this run's core ran at [0-9.]+ [GM]Hz, [0-9.]+ % below the 20.00 GHz it reached before \(kept in $kept\); every test is marked DISTURBED \(slow machine\)" slow.json.err ||
    fail "no warning: $(cat slow.json.err)"
[ "$(grep -c "slow through the whole run" slow.json.err)" = 1 ] || fail "said more than once: $(cat slow.json.err)"
grep -Eq "^1 Plasma .*DISTURBED \((.*, )?slow machine\)" slow.json.txt || fail "the table does not say so: $(cat slow.json.txt)"
"$CLI" compare first.json slow.json >compare.txt 2>&1
# The baseline may itself be disturbed on a busy machine, or its clock apart from this run's:
# then compare says so first.
grep -Eq "^1 Plasma .*  unsure: (disturbed in (this run \((.*, )?slow machine\)|the baseline)|the machines ran at different clocks)" compare.txt ||
    fail "compare: $(cat compare.txt)"

# Kept bests of another build or another cluster only: not used, and this one's line is added.
for other in "$key (another build)" "${key/ CPUs / CPUs 99,}"; do
    printf 'bench565-clock 1\n20000 %s\n' "$other" >"$kept"
    run other.json
    python3 - <<'PY' || fail "marked with another's best ($other): $(cat other.json.txt)"
import json
d = json.load(open("other.json"))
assert d["clock"]["reference_mhz"] is None and "slow machine" not in d["tests"][0]["causes"], d
PY
    [ "$(kept_mhz | tr -cd , | wc -c)" = 0 ] && [ -n "$(kept_mhz)" ] || fail "this run's line: $(cat "$kept")"
    grep -qxF "20000.000 $other" "$kept" || fail "the other line is gone: $(cat "$kept")"
done

# Files not of the form: warned about, not used, replaced by one that is; a line or a clock not
# of the form: warned about and dropped alone. (the file, the warning's end)
while IFS='|' read -r bad said; do
    printf "$bad" >"$kept"
    run bad.json
    grep -qF "warning: the clock file $kept$said" bad.json.err || fail "no warning for '$bad': $(cat bad.json.err)"
    python3 - <<'PY' || fail "marked with the file '$bad': $(cat bad.json.txt)"
import json
assert "slow machine" not in json.load(open("bad.json"))["tests"][0]["causes"]
PY
    [ "$(head -1 "$kept")" = "bench565-clock 1" ] && [ -n "$(kept_mhz)" ] || fail "not replaced: $(cat "$kept")"
done <<'BAD'
not a clock file\n| is not used: its first line is not "bench565-clock 1"
bench565-calibration 1\n0.05 x\n| is not used: its first line is not "bench565-clock 1"
bench565-clock 1\nfast machine\n|: line 2 is dropped: not a list of clocks in MHz and a machine; the rest of it is used
bench565-clock 1\n-1 x\n|: -1 MHz on line 2 is not used: not a clock from 1 to 20000 MHz; the rest of it is used
bench565-clock 1\nnan x\n|: nan MHz on line 2 is not used: not a clock from 1 to 20000 MHz; the rest of it is used
bench565-clock 1\n20000 x|: line 2 is dropped: it has no end; the rest of it is used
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
    grep -q "warning: the clock file $kept was not kept: cannot make $WORK/state/bench565: Permission denied" \
        readonly.json.err ||
        fail "no warning: $(cat readonly.json.err)"
    [ -s readonly.json ] || fail "no results file"
fi
chmod u+w state
# With neither XDG_STATE_HOME nor HOME, nothing is kept and nothing is said.
env -u XDG_STATE_HOME -u HOME "$CLI" run --data "$DATA" --tests 1 --frames 50 --workers 2 --max-workers 2 \
    --min-seconds 0 --json nohome.json >nohome.json.txt 2>nohome.json.err || fail "run without HOME: $(cat nohome.json.err)"
! grep -q "clock file" nohome.json.err || fail "without HOME: $(cat nohome.json.err)"
# The calibration file of earlier versions: left as it was, unread, whatever it holds.
rm -rf state && mkdir -p state/bench565
printf 'bench565-calibration 1\n0.000001 %s\n' "$key" >state/bench565/calibration
cp state/bench565/calibration old.calibration
run old.json
cmp -s old.calibration state/bench565/calibration || fail "the calibration file changed: $(cat state/bench565/calibration)"
! grep -q "calibration" old.json.err || fail "the calibration file was read: $(cat old.json.err)"
[ -f "$kept" ] || fail "no clock file beside the calibration file"
echo PASS
