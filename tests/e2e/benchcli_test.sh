#!/usr/bin/env bash
# The companion command as a user runs it: run with JSON, CSV and the results BMP, verify,
# compare, list, bad usage and bad data files; then hostile and careless input: damaged results
# files, escape sequences in text, machine strings that are not UTF-8, failed writes, symlinks
# and FIFOs at output names, empty option values, outputs on one file or on a data file, and
# standard output that cannot be written.
# Usage: benchcli_test.sh BENCHCLI PROFILE DATA_DIR
set -u
CLI=$1
PROFILE=$2
DATA=$3
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
case "$PROFILE" in handheld) W=320; H=240 ;; desktop) W=640; H=480 ;; esac

# expect STATUS PATTERN CMD...: CMD exits with STATUS and its stderr matches PATTERN.
expect() {
    local status=$1 pattern=$2
    shift 2
    "$@" >"$WORK/out" 2>"$WORK/err"
    local got=$?
    [ "$got" = "$status" ] || fail "'$*' exited $got, expected $status: $(cat "$WORK/err")"
    grep -Eq -- "$pattern" "$WORK/err" || fail "'$*': stderr '$(cat "$WORK/err")' does not match '$pattern'"
}

cd "$WORK"

# A short run of three tests, from the data directory, with every output file.
"$CLI" run --data "$DATA" --frames 3 --tests 0,plasma,rotozoomer-near --workers 1 --max-workers 1 --min-seconds 0 \
    --json run.json --csv run.csv --results-bmp run.bmp >table.txt 2>progress.txt || fail "run: $(cat progress.txt)"
grep -q "Blitting Test" table.txt && grep -q "Rotozoomer Near" table.txt || fail "no table: $(cat table.txt)"
# Not on a terminal, the progress is one line a finished pass and nothing else (but warnings,
# such as of a busy machine before timing).
grep -v "^$(basename "$CLI"): warning: " progress.txt >passes.txt
[ "$(grep -Ec "^$(basename "$CLI"): pass [1-3] of 3: [013] (Blitting Test|Plasma|Rotozoomer Near): [0-9]+\.[0-9] fps" passes.txt)" = 3 ] &&
    [ "$(wc -l <passes.txt)" = 3 ] && ! grep -q $'\r' progress.txt || fail "progress lines: $(cat -A progress.txt)"
grep -Eq "^1 Plasma +3 +1/1 +[0-9.]+ +- +[0-9.]+ +- " table.txt && grep -q "a test of one counted worker has no interval" table.txt ||
    fail "a single run is shown with a spread: $(cat table.txt)"
python3 - "$PROFILE" "$W" "$H" "$DATA" <<'PY' || fail "the JSON or CSV file is incomplete"
import csv, hashlib, json, socket, sys
profile, w, h, data = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
doc = json.load(open("run.json"))
assert doc["format"] == "bench565-results" and doc["profile"] == profile
assert doc["format_version"] == 6 and doc["complete"] is True
assert doc["worker_failures"] == [] and all(t["failed_workers"] == [] for t in doc["tests"])
assert doc["label"] == socket.gethostname() and doc["mode"] == "headless"
assert doc["sdl"]["video_driver"] is None and doc["sdl"]["linked"].startswith("1.2.")
assert doc["options"] == {"tests": [0, 1, 3], "frames": 3, "scale": 1.0, "min_seconds": 0.0, "repeat": 1,
                          "workers": 1, "max_workers": 1, "tolerance": 0.02, "settle_seconds": 0.0}, doc["options"]
conditions = doc["conditions"]
assert conditions["affinity"] and all(isinstance(c, int) for c in conditions["affinity"]), conditions
assert conditions["load_start"] >= 0 and conditions["load_end"] >= 0, conditions
assert set(conditions["busy_cpus_start"]) <= set(range(4096)) and conditions["settled_seconds"] == 0, conditions
assert doc["headline_figure"].startswith("per worker") and "sentinel_best_ms" not in doc
# The cluster the run was pinned to (of this machine's, by default the fastest), the CPUs its
# worker ran on, the measured clock, the heat.
cluster = doc["cluster"]
assert 0 <= cluster["index"] < len(doc["clusters"]) and cluster["core_kind"] and cluster["cpus"], cluster
assert set(conditions["affinity"]) <= set(cluster["cpus"]), (conditions, cluster)
assert len(doc["worker_cpus"]) == 1 and doc["worker_cpus"][0], doc["worker_cpus"]
clock = doc["clock"]
assert 0 < clock["low_mhz"] <= clock["best_mhz"] <= clock["high_mhz"] and clock["reference_mhz"] is None, clock
assert set(doc["heat"]) == {"zones_start", "zones_end", "firmware"}, doc["heat"]
for name in ("draculf.bin", "bunnybig.3do"):
    assert doc["data_files"][name] == hashlib.sha256(open(data + "/" + name, "rb").read()).hexdigest(), name
assert doc["verification"] == {"result": "passed", "checkpoints_differing": 0}
assert doc["machine"]["os"] and doc["machine"]["memory_bytes"] > 0
assert doc["width"] == w and doc["height"] == h
for key in ("cpu", "cores", "kernel"): assert doc["machine"][key], key
for key in ("compiler", "flags", "build_type", "version"): assert doc["build"][key], key
assert doc["date"].endswith("Z")
assert [t["index"] for t in doc["tests"]] == [0, 1, 3]
assert [t["name"] for t in doc["tests"]] == ["Blitting Test", "Plasma", "Rotozoomer Near"]
for t in doc["tests"]:
    assert t["frames"] == 3 and t["frames_drawn"] == 3 and t["seconds"] > 0 and t["fps"] > 0
    assert t["runs_fps"] == [t["fps"]] and t["fps_low95"] == t["fps_high95"] == t["fps"] and t["cv"] == 0
    assert t["typical_fps"] == t["fps"] and t["workers_fps"] == [t["fps"]] and t["workers_used"] == [True]
    # One worker: no second half to agree with.
    assert t["unsettled"] is True and t["halves_fps"][1] == 0
    d = t["disturbance"]
    # CPU time against wall time; a run of three frames is too short for either to be exact.
    assert 0 < d["cpu_share"] < 2 and d["involuntary_switches_per_second"] >= 0, d
    assert 0 <= d["slow_frame_share"] <= 1 and "sentinel_slowdown" not in d and d["runs_left_out"] in (0, 1), d
    assert t["disturbed"] == (d["runs_left_out"] == 1), t
    assert set(t["causes"]) <= {"time-sliced", "clock drop", "frequency drop", "throttled"}, t
    assert clock["low_mhz"] <= t["clock_low_mhz"] <= t["clock_high_mhz"] <= clock["high_mhz"], t
    assert len(t["workers_clock_mhz"]) == 1 and t["workers_clock_mhz"][0] > 0, t
    # What was seen is said of the pass that was left out, and only of it.
    assert bool(t["seen"]) == t["disturbed"] and all(s.startswith("worker 0 pass 1: ") for s in t["seen"]), t
    assert 0 < t["median_ms"] <= t["p95_ms"] <= t["max_ms"]
    assert abs(t["fps"] - t["frames"] / t["seconds"]) < 1e-6 * t["fps"]
rows = list(csv.DictReader(open("run.csv")))
assert len(rows) == 3
for row, t in zip(rows, doc["tests"]):
    assert row["profile"] == profile and int(row["width"]) == w and row["cpu"] == doc["machine"]["cpu"]
    assert row["version"] == doc["build"]["version"] and row["test_name"] == t["name"]
    assert row["mode"] == "headless" and row["verification"] == "passed" and row["label"] == doc["label"]
    assert row["draculf_sha256"] == doc["data_files"]["draculf.bin"]
    assert int(row["first_frame"]) == t["first_frame"] and abs(float(row["fps"]) - t["fps"]) < 0.001
    # What the JSON file has as null (not known) is an empty field, never 0.
    for key in ("cpu_min_khz", "cpu_max_khz", "memory_bytes"):
        value = doc["machine"][key]
        assert row[key] == ("" if value is None else str(value)), (key, row[key], value)
    assert row["option_frames"] == "3", row["option_frames"]
    assert row["unsettled"] == "yes" and row["affinity"] == " ".join(map(str, doc["conditions"]["affinity"]))
    assert abs(float(row["typical_fps"]) - t["typical_fps"]) < 0.001 and row["option_workers"] == "1"
    assert row["cluster"] == "%d: %s" % (cluster["index"], doc["clusters"][cluster["index"]]), row["cluster"]
    # The CSV file has one decimal: within half of it (and the float's own rounding of that).
    assert abs(float(row["clock_best_mhz"]) - clock["best_mhz"]) <= 0.0501 and row["clock_reference_mhz"] == ""
    assert abs(float(row["clock_low_mhz"]) - t["clock_low_mhz"]) <= 0.0501, row
print("json and csv: ok")
PY
# Every test's whole range scaled (no --frames, null in the JSON file): an empty option_frames.
"$CLI" run --data "$DATA" --scale 0.001 --tests 0 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --json scaled.json --csv scaled.csv \
    >/dev/null 2>&1 || fail "run --scale"
python3 -c "
import csv, json
assert json.load(open('scaled.json'))['options']['frames'] is None
rows = list(csv.DictReader(open('scaled.csv')))
assert len(rows) == 1 and rows[0]['option_frames'] == '' and rows[0]['option_scale'] == '0.001', rows" ||
    fail "an unlimited --frames in the CSV file: $(cat scaled.csv)"
# The results screen shows the measured figures, "%.1f", and 0.0 for the tests not run.
python3 "$HERE/screen.py" results run.bmp "$W" "$H" >rows.txt || fail "cannot read run.bmp"
python3 - <<'PY' || fail "run.bmp rows: $(cat rows.txt)"
import json
doc = json.load(open("run.json"))
measured = {t["index"]: "%.1f" % float("%.9g" % t["fps"]) for t in doc["tests"]}
rows = [line.rstrip("\n").split("\t") for line in open("rows.txt")]
assert len(rows) == 7
for i, (name, number) in enumerate(rows):
    want = measured.get(i, "0.0")
    # the screen prints the float; allow the last digit to differ from the double's rounding
    assert number == want or abs(float(number) - float(want)) <= 0.1, (i, number, want)
print("results bmp: ok")
PY

# Repeats: the selection run again with the tests interleaved, each test's range drawn whole
# until --min-seconds have passed; per test the headline of the fastest frames, and the
# median and spread of its runs.
"$CLI" run --data "$DATA" --frames 2 --tests 2,0 --repeat 3 --workers 1 --max-workers 1 --min-seconds 0.02 \
    --json rep.json >rep.txt 2>rep.err || fail "run --repeat: $(cat rep.err)"
[ "$(sed -n 's/^.*: pass [1-6] of 6: \([0-9]\) .*$/\1/p' rep.err | tr -d '\n')" = 202020 ] ||
    fail "repeats not interleaved: $(cat rep.err)"
grep -q "95 % interval" rep.txt || fail "no interval in the table: $(cat rep.txt)"
python3 - <<'PY' || fail "rep.json: $(cat rep.json)"
import json, statistics
doc = json.load(open("rep.json"))
assert doc["options"]["repeat"] == 3 and doc["options"]["min_seconds"] == 0.02
assert [t["index"] for t in doc["tests"]] == [2, 0]
for t in doc["tests"]:
    runs = t["runs_fps"]
    assert len(runs) == 3 and t["frames"] == 2
    assert t["frames_drawn"] % 2 == 0 and t["frames_drawn"] >= 6
    # The fastest time of each frame over every pass: at least as fast as the fastest run.
    assert t["fps"] >= max(runs) * (1 - 1e-9) and t["workers_fps"] == [t["fps"]]
    assert t["typical_fps"] == statistics.median(runs) and t["fps_min"] == min(runs) and t["fps_max"] == max(runs)
    mean = statistics.mean(runs)
    half = 4.303 * statistics.stdev(runs) / 3 ** 0.5
    assert abs(t["typical_low95"] - (mean - half)) <= 1e-6 * mean
    assert abs(t["typical_high95"] - (mean + half)) <= 1e-6 * mean
    assert abs(t["cv"] - statistics.stdev(runs) / mean) < 1e-9
print("repeats: ok")
PY
# A test whose two halves of workers disagree gets workers up to --max-workers and a warning;
# the smallest tolerance makes every test exceed it. Each worker is a process of its own.
"$CLI" run --data "$DATA" --frames 1 --tests 0 --workers 2 --max-workers 4 --min-seconds 0 --tolerance 0.000001 \
    --json unsettled.json >/dev/null 2>unsettled.err || fail "run --tolerance: $(cat unsettled.err)"
python3 -c "
import json; t = json.load(open('unsettled.json'))['tests'][0]
assert len(t['workers_fps']) == 4 and len(t['runs_fps']) == 4 and t['unsettled'], t" ||
    fail "no extra workers: $(cat unsettled.json)"
[ "$(grep -c ': pass [1-4] of [0-9]*: 0 Blitting Test: ' unsettled.err)" = 4 ] ||
    fail "not four workers: $(cat unsettled.err)"
grep -q "warning: test 0 Blitting Test is unsettled" unsettled.err || fail "no warning: $(cat unsettled.err)"
# Workers are given what the run was given.
expect 2 "max-workers cannot be below --workers" "$CLI" run --workers 3 --max-workers 2
expect 2 "--workers needs a whole number from 1 to 100, not '0'" "$CLI" run --workers 0
expect 2 "--tolerance needs a percentage above 0 and at most 100, not '0'" "$CLI" run --tolerance 0
expect 2 "--settle needs a number of seconds from 0 to 3600, not '-1'" "$CLI" run --settle -1

# SIGINT or SIGTERM to the command during the first test: passed on to its worker, which
# ends; nothing finished, so no file is written and the one at the name stays; status 130 or 143.
for sig in INT:130 TERM:143; do
    rm -f sig.err
    echo "the previous results" >sig.json
    "$CLI" run --data "$DATA" --tests 0,1,2 --workers 1 --min-seconds 600 --frames 1 --json sig.json \
        >sig.txt 2>sig.err &
    pid=$!
    # The worker starts once the data files are loaded and the checkpoints drawn.
    worker=""
    for _ in $(seq 600); do worker=$(ps -o pid= --ppid $pid | tr -d ' '); [ -n "$worker" ] && break; sleep 0.05; done
    [ -n "$worker" ] || fail "SIG${sig%:*}: no worker process"
    kill -"${sig%:*}" $pid
    wait $pid
    status=$?
    [ "$status" = "${sig#*:}" ] || fail "SIG${sig%:*}: status $status: $(cat sig.err)"
    ! kill -0 "$worker" 2>/dev/null || fail "SIG${sig%:*}: the worker $worker is still running"
    [ "$(cat sig.json)" = "the previous results" ] || fail "SIG${sig%:*}: sig.json replaced: $(cat sig.json)"
    grep -q "stopped by signal $(( ${sig#*:} - 128 )) before a test had finished a run; nothing measured, no file written" \
        sig.err || fail "SIG${sig%:*}: $(cat sig.err)"
done
# Stopped once a run has finished (the second has begun): the finished runs are written.
"$CLI" run --data "$DATA" --tests 0 --workers 1 --max-workers 1 --repeat 1000 --min-seconds 0.5 --frames 1 --json fin.json \
    >/dev/null 2>fin.err &
pid=$!
for _ in $(seq 600); do grep -q "pass 1 of 1000: 0 Blitting Test" fin.err && break; sleep 0.05; done
kill -INT $pid
wait $pid
status=$?
[ "$status" = 130 ] || fail "SIGINT after a run: status $status"
python3 -c "
import json; d = json.load(open('fin.json'))
assert d['complete'] is False and len(d['tests']) == 1 and 1 <= len(d['tests'][0]['runs_fps']) < 1000" ||
    fail "SIGINT after a run: $(cat fin.json)"

# verify passes with the shipped data, and fails naming the checkpoints with another texture.
"$CLI" verify --data "$DATA" >verify.txt || fail "verify failed on a good build: $(grep FAIL verify.txt)"
grep -q "checkpoints match" verify.txt || fail "verify: $(tail -1 verify.txt)"
mkdir other
cp "$DATA"/* other/
python3 -c "
import sys
data = bytes([2, 2]) + bytes([63, 0, 0] * 256) + bytes([0, 0, 0, 0])
open('other/draculf.bin', 'wb').write(data)"
"$CLI" verify --data other >verify-other.txt
[ $? = 1 ] || fail "verify passed with another texture"
grep -Eq "^FAIL +2 Rotozoomer frame" verify-other.txt || fail "verify did not name the rotozoomer: $(cat verify-other.txt)"
grep -Eq "^ok +0 Blitting Test frame" verify-other.txt || fail "verify: the fill does not read the texture"
# Its last line names the data file that is not the shipped one, with both SHA-256; none for the shipped.
shipped=$(sha256sum "$DATA/draculf.bin" | cut -d' ' -f1)
changed=$(sha256sum other/draculf.bin | cut -d' ' -f1)
[ "$(tail -n 1 verify-other.txt)" = "$(basename "$CLI"): other/draculf.bin is not the shipped data file (SHA-256 $changed, expected $shipped)" ] ||
    fail "verify did not name the changed texture: $(tail -n 2 verify-other.txt)"
! grep -q "shipped" verify.txt || fail "verify named a shipped data file: $(grep shipped verify.txt)"
# run makes the same check before timing: it stops, or goes on when told and records it.
expect 1 "checkpoints differ" "$CLI" run --data other --frames 1 --json wrong.json
[ ! -e wrong.json ] || fail "a run of wrong pictures wrote its file"
"$CLI" run --data other --frames 1 --tests 0 --ignore-verify --label "board 7" --json wrong.json >/dev/null 2>&1 ||
    fail "run --ignore-verify failed"
python3 -c "
import json; d = json.load(open('wrong.json'))
assert d['verification']['result'] == 'failed' and d['verification']['checkpoints_differing'] > 0
assert d['label'] == 'board 7'" || fail "wrong.json does not record the failed check: $(cat wrong.json)"
expect 2 "--label needs" "$CLI" run --label "$(printf 'a\033[2Jb')"

# compare: the ratio of B to A per test, matched by name, and their geometric mean; files of
# format 1 have no spread, hence no interval.
cat >a.json <<'JSON'
{"format": "bench565-results", "profile": "handheld", "width": 320, "height": 240,
 "machine": {"cpu": "A cpu"}, "build": {"version": "v1"}, "date": "2026-01-01T00:00:00Z",
 "tests": [{"index": 0, "name": "Blitting Test", "frames": 10, "fps": 100.0},
           {"index": 2, "name": "Rotozoomer", "frames": 10, "fps": 50.0},
           {"index": 6, "name": "3D Bunny", "frames": 10, "fps": 4.0}]}
JSON
cat >b.json <<'JSON'
{"format": "bench565-results", "profile": "handheld", "width": 320, "height": 240,
 "machine": {"cpu": "B cpu"}, "build": {"version": "v2"}, "date": "2026-01-02T00:00:00Z",
 "tests": [{"index": 3, "name": "3D Bunny", "frames": 10, "fps": 1.0},
           {"index": 0, "name": "Blitting Test", "frames": 10, "fps": 400.0}]}
JSON
"$CLI" compare a.json b.json >compare.txt || fail "compare failed"
grep -Eq "^0 Blitting Test +100.0 +400.0 +4.000 +no interval" compare.txt || fail "compare: $(cat compare.txt)"
grep -Eq "^6 3D Bunny +4.0 +1.0 +0.250 +no interval" compare.txt || fail "compare: $(cat compare.txt)"
grep -Eq "^2 Rotozoomer +50.0 +- .*not in this run$" compare.txt || fail "compare: $(cat compare.txt)"
grep -Eq "^geometric mean +1.000  over 2 of 3 tests$" compare.txt || fail "compare: $(cat compare.txt)"

# Runs to compare: two alike, one in a window, one of other frames, one of other data.
same="--frames 2 --tests 2,0 --repeat 3 --workers 2 --max-workers 2 --tolerance 100 --min-seconds 0"
# shellcheck disable=SC2086
{
    "$CLI" run --data "$DATA" $same --json c1.json && "$CLI" run --data "$DATA" $same --json c2.json &&
        "$CLI" run --data "$DATA" $same --window --json cw.json &&
        "$CLI" run --data "$DATA" --frames 3 --tests 2,0 --repeat 3 --workers 2 --min-seconds 0 --json cf.json &&
        "$CLI" run --data other $same --ignore-verify --json cd.json
} >/dev/null 2>&1 || fail "runs to compare"
python3 -c "
import json; d = json.load(open('cw.json'))
assert d['mode'] == 'window' and d['sdl']['video_driver'] == 'dummy', d['sdl']" || fail "cw.json: $(head -c 600 cw.json)"
"$CLI" compare c1.json c2.json c1.json >compare.txt 2>compare.err || fail "compare of alike runs: $(cat compare.err)"
# A test whose workers were all but one disturbed has no interval, and no verdict.
[ "$(grep -Ec '^[02] (Rotozoomer|Blitting Test) +[0-9.]+ +[0-9.]+ +[0-9.]+ +([0-9.]+\.\.([0-9.]+|inf)  (faster|slower|within noise)|.*  unsure: .*)$' compare.txt)" = 4 ] ||
    fail "compare: no ratios with intervals: $(cat compare.txt)"
# The baseline against itself: a ratio of 1 within noise.
[ "$(grep -Ec ' 1\.000 +([0-9.]+\.\.([0-9.]+|inf)  within noise|.*  unsure: (disturbed|unsettled) .*)$' compare.txt)" -ge 2 ] ||
    fail "compare with itself: $(cat compare.txt)"
while IFS='|' read -r file pattern; do
    expect 1 "$pattern" "$CLI" compare c1.json "$file"
    "$CLI" compare --force c1.json "$file" >forced.txt 2>/dev/null || fail "compare --force c1.json $file"
    grep -q "^FORCED" forced.txt && grep -q "(forced)$" forced.txt || fail "not marked forced: $(cat forced.txt)"
done <<'CASES'
cw.json|c1.json and cw.json differ in mode \(headless, window\)
cf.json|c1.json and cf.json differ in --frames \(2, 3\)
cd.json|c1.json and cd.json differ in draculf.bin
cd.json|cd.json is of a run whose checkpoint pictures differed
a.json|c1.json and a.json differ in (profile \(desktop, handheld\)|mode \(headless, not recorded\))
CASES

# Each file its own verdict: the comparable ones compared, the others named and skipped
# (status 1); --force marks only the files it forced.
"$CLI" compare c1.json cw.json c2.json >mixed.txt 2>mixed.err
[ $? = 1 ] || fail "compare with a skipped file: status 0"
python3 - <<'PY2' || fail "compare of mixed files: $(cat mixed.txt mixed.err)"
out, err = open("mixed.txt").read(), open("mixed.err").read()
window, c2 = out.split("other: cw.json")[1].split("other: c2.json")
assert "SKIPPED: not comparable with the baseline: c1.json and cw.json differ in mode (headless, window)" in window
assert "geometric mean" not in window and "Rotozoomer" not in window, window
assert "geometric mean" in c2 and "forced" not in c2.lower() and "SKIPPED" not in c2, c2
assert "c1.json and cw.json differ in mode (headless, window): cw.json skipped" in err, err
assert "1 of 2 files was not comparable with the baseline and was skipped; --force compares them anyway" in err, err
assert "c2.json" not in err, err
PY2
"$CLI" compare --force c1.json cw.json c2.json >mixed.txt 2>mixed.err || fail "compare --force: $(cat mixed.err)"
python3 - <<'PY2' || fail "compare --force of mixed files: $(cat mixed.txt)"
out = open("mixed.txt").read()
window, c2 = out.split("other: cw.json")[1].split("other: c2.json")
assert window.count("(forced)") == 2 and "FORCED: not comparable with the baseline: c1.json and cw.json" in window
assert "forced" not in c2.lower() and "geometric mean" in c2, c2
assert out.split("other: cw.json")[0].lower().count("forced") == 0
PY2
# A run stopped after its first pass, of the same options as c1.json: compared, marked
# incomplete with its missing test named, its geometric mean over the one test it has.
"$CLI" run --data "$DATA" --frames 2 --tests 2,0 --repeat 3 --workers 1 --max-workers 1 --min-seconds 0.5 --json cs.json \
    >/dev/null 2>cs.err &
pid=$!
for _ in $(seq 600); do grep -q "pass 1 of 6: 2 Rotozoomer" cs.err && break; sleep 0.05; done
kill -INT $pid
wait $pid
[ $? = 130 ] || fail "the stopped run to compare: $(cat cs.err)"
"$CLI" compare c1.json cs.json >stopped.txt 2>stopped.err || fail "compare of a stopped run: $(cat stopped.err)"
grep -q "^other: cs.json, .*, INCOMPLETE$" stopped.txt &&
    grep -q "^INCOMPLETE: the run was stopped before its end; tests missing: 0 Blitting Test$" stopped.txt &&
    grep -Eq "^0 Blitting Test +[0-9.]+ +- +- +not in this run$" stopped.txt &&
    grep -Eq "^geometric mean +[0-9.]+  over 1 of 2 tests; unsure: (unsettled in (this run|the baseline)|disturbed in .*) in 1 of 1 tests$" stopped.txt ||
    fail "the stopped run is not marked: $(cat stopped.txt)"

# Outputs are checked before the first frame: a bad one is status 2 with nothing run and
# nothing written.
for bad in "--json /nonexistent/r.json" "--csv /nonexistent/r.csv" "--results-bmp /nonexistent/r.bmp" \
    "--json ." "--results-bmp -"; do
    rm -f good.json
    # shellcheck disable=SC2086
    "$CLI" run --data "$DATA" --frames 1 --json good.json $bad >out.txt 2>err.txt
    status=$?
    [ "$status" = 2 ] || fail "run $bad: status $status, expected 2"
    grep -q "^$(basename "$CLI") run: --" err.txt || fail "run $bad: $(cat err.txt)"
    ! grep -q "frames" err.txt && [ ! -s out.txt ] && [ ! -e good.json ] || fail "run $bad ran or wrote"
done

# '-' is standard output, with the table on standard error; no file named '-'.
"$CLI" run --data "$DATA" --frames 2 --tests 1 --json - >stdout.json 2>stderr.txt || fail "--json -"
[ ! -e ./- ] || fail "--json - wrote a file named '-'"
grep -q "Plasma" stderr.txt || fail "--json -: no table on stderr"
python3 -c "import json; d = json.load(open('stdout.json')); assert d['complete'] and [t['index'] for t in d['tests']] == [1]" ||
    fail "--json -: $(head -3 stdout.json)"
"$CLI" run --data "$DATA" --frames 2 --tests 1,2 --csv - >stdout.csv 2>/dev/null || fail "--csv -"
[ "$(wc -l <stdout.csv)" = 3 ] && head -1 stdout.csv | grep -q "^profile," || fail "--csv -: $(cat stdout.csv)"
expect 2 "cannot both be" "$CLI" run --json - --csv -

# A CSV of the same columns gets rows appended; one of other columns is refused and kept.
"$CLI" run --data "$DATA" --frames 2 --tests 0 --csv run.csv >/dev/null 2>&1 || fail "second csv run"
[ "$(grep -c '^profile,' run.csv)" = 1 ] && [ "$(wc -l <run.csv)" = 5 ] || fail "csv append: $(cat run.csv)"
printf 'a,b\n1,2\n' >other.csv
cp other.csv other.before
expect 2 "other columns" "$CLI" run --data "$DATA" --frames 1 --csv other.csv
cmp -s other.csv other.before || fail "a CSV of other columns was changed"
# Files are written through a temporary file renamed into place: none is left behind.
[ -z "$(find . -maxdepth 1 -name '.*.tmp')" ] || fail "temporary files left: $(ls -a)"

"$CLI" list >list.txt || fail "list failed"
[ "$(grep -c '^[0-6] ' list.txt)" = 7 ] || fail "list: $(cat list.txt)"

# Command-line conventions: --version, --name=value, lists that add up, options given once.
"$CLI" --version >version.txt || fail "--version"
grep -Eq "^$(basename "$CLI") ([^ ]+|unknown \(no git\)) \(profile $PROFILE\)$" version.txt || fail "--version: $(cat version.txt)"
"$CLI" run --data="$DATA" --frames=2 --tests=0 --tests 2 --repeat=1 --min-seconds=0 --json=eq.json >/dev/null 2>&1 ||
    fail "run with --name=value"
python3 -c "
import json; o = json.load(open('eq.json'))['options']
assert o['frames'] == 2 and o['tests'] == [0, 2] and o['repeat'] == 1, o" || fail "eq.json: $(cat eq.json)"
grep -Eq "^3 +Rotozoomer Near +rotozoomer-near " list.txt || fail "list does not show the names: $(cat list.txt)"
# A built-in picture needs no frame number.
"$CLI" frame picture pic.bmp --data "$DATA" && "$CLI" frame picture 0 pic0.bmp --data "$DATA" || fail "frame picture OUT"
cmp -s pic.bmp pic0.bmp || fail "frame picture OUT differs from frame picture 0 OUT"
while IFS='|' read -r pattern args; do
    # shellcheck disable=SC2086
    expect 2 "$pattern" "$CLI" $args
done <<'CASES'
--frames is given twice|run --frames 2 --frames=3
--label is given twice|run --label a --label b
writes only bmp files|frame 0 0 x.png
writes only bmp files|frame picture x.BMP.png
writes only raw files|frame 0 0 x.bmp --raw
writes only json files|run --json r.txt
writes only csv files|run --csv r.json
writes only bmp files|run --results-bmp r.png
not to standard output|frame 0 0 -
CASES
[ ! -e x.png ] && [ ! -e r.txt ] && [ ! -e ./- ] || fail "a refused output was written"

# Wrong usage: status 2 and a message.
expect 2 "unknown command 'fly'" "$CLI" fly
expect 2 "usage:" "$CLI"
expect 2 "--frames needs a whole number" "$CLI" run --frames 0
expect 2 "--scale needs a number" "$CLI" run --scale 1.5
expect 2 "unknown test '9'" "$CLI" run --tests 9
expect 2 "unknown test 'nope'" "$CLI" run --tests 0,nope
expect 2 "cannot be used together" "$CLI" run --frames 2 --scale 0.5
expect 2 "needs TEST, FRAME" "$CLI" frame 0 1
expect 2 "FRAME must be a frame number" "$CLI" frame 0 -4 x.bmp
expect 2 "unknown test or picture 'sky'" "$CLI" frame sky 0 x.bmp
expect 2 "needs two results files or more" "$CLI" compare a.json
expect 2 "unknown argument" "$CLI" verify --fast
for sub in run frame verify compare list; do
    "$CLI" $sub --help | grep -q "^usage: " || fail "$sub --help"
done

# Data file problems: the programs' messages, status 1.
mkdir empty
NAME=$(basename -- "$CLI")
expect 1 "^$NAME: cannot open draculf.bin: No such file or directory" "$CLI" run --data empty --frames 1
# Without --data: the current directory when it holds the data files; otherwise (nor in the
# installed folder, which a build's command looks for under its install prefix) a message that
# names the folders searched and --data.
(cd "$DATA" && "$CLI" verify >/dev/null) || fail "verify in the data directory without --data"
for command in "verify" "run --frames 1" "frame 0 0 $WORK/x.bmp"; do
    (cd empty && expect 1 "^$NAME: no data files \(draculf\.bin, bunnybig\.3do\) in the current directory \($(pwd -P)\) nor in /.+/bench565; give their folder with --data DIR\$" "$CLI" $command) || exit 1
done
[ ! -e x.bmp ] || fail "frame wrote its output without data files"
expect 1 "cannot use data directory nowhere" "$CLI" verify --data nowhere
expect 1 "is not valid JSON" "$CLI" compare a.json list.txt
expect 1 "cannot read missing.json" "$CLI" compare a.json missing.json
expect 1 "cannot write /nonexistent/x.bmp" "$CLI" frame 0 0 /nonexistent/x.bmp --data "$DATA"
# Hostile results files: status 1 and one line on stderr naming the file and the problem;
# never an abort, nothing on stdout. (The reader's field checks have their table in the unit
# tests; here each kind of problem once, through the real command.)
python3 - <<'PY'
import json
base = json.load(open("c1.json"))
def case(name, change):
    doc = json.loads(json.dumps(base))
    change(doc)
    json.dump(doc, open(name, "w"))
def put(path, value):
    def change(doc):
        *parents, last = path
        for p in parents: doc = doc[p]
        doc[last] = value
    return change
case("h-format-number.json", put(["format"], 3))
case("h-format-null.json", put(["format"], None))
case("h-format-array.json", put(["format"], ["bench565-results"]))
case("h-version-future.json", put(["format_version"], 7))
case("h-version-wrap.json", put(["format_version"], 2**32 + 2))
case("h-version-text.json", put(["format_version"], "2"))
case("h-cpu-number.json", put(["machine", "cpu"], 5))
case("h-width-huge.json", put(["width"], 1e300))
case("h-index-wrap.json", put(["tests", 0, "index"], 2**32))
case("h-index-negative.json", put(["tests", 0, "index"], -1))
case("h-fps-negative.json", put(["tests", 0, "fps"], -3.5))
case("h-runs-huge.json", put(["tests", 1, "runs_fps", 0], 1e300))
case("h-tests-object.json", put(["tests"], {"a": 1}))
case("h-duplicate.json", lambda d: d["tests"].append(dict(d["tests"][0])))
case("h-same-name.json", lambda d: d["tests"][1].update(name=d["tests"][0]["name"]))
open("h-empty.json", "w").close()
open("h-cut.json", "w").write(json.dumps(base)[:200])
open("h-latin1.json", "wb").write(json.dumps(base).replace("Rotozoomer", "Rotozoomer \\u00e9").encode().replace(b"\\u00e9", b"\xe9"))
PY
mkdir adir
mkfifo nowriter.json
while IFS='|' read -r file pattern; do
    timeout 60 "$CLI" compare c1.json "$file" >out.txt 2>err.txt
    status=$?
    [ "$status" = 1 ] || fail "compare c1.json $file: status $status: $(cat err.txt)"
    [ "$(wc -l <err.txt)" = 1 ] && [ ! -s out.txt ] || fail "compare c1.json $file: $(cat out.txt err.txt)"
    grep -Eq -- "^$(basename "$CLI"): $pattern$" err.txt || fail "compare c1.json $file: '$(cat err.txt)' does not match '$pattern'"
done <<'CASES'
h-format-number.json|h-format-number.json is not a results file of this benchmark \(no "format": "bench565-results"\)
h-format-null.json|h-format-null.json is not a results file of this benchmark .*
h-format-array.json|h-format-array.json is not a results file of this benchmark .*
h-version-future.json|h-version-future.json is of format version 7; this command reads versions 1 to 6 \(it was written by a newer version of the command\)
h-version-wrap.json|h-version-wrap.json is of format version 4294967298; this command reads versions 1 to 6 .*
h-version-text.json|h-version-text.json: field "format_version" must be a whole number, not "2"
h-cpu-number.json|h-cpu-number.json: field "machine.cpu" must be a string, not 5
h-width-huge.json|h-width-huge.json: field "width" must be a whole number from 1 to 65535, not 1e\+300
h-index-wrap.json|h-index-wrap.json: field "tests\[0\].index" must be a whole number from 0 to 6, not 4294967296
h-index-negative.json|h-index-negative.json: field "tests\[0\].index" must be a whole number from 0 to 6, not -1
h-fps-negative.json|h-fps-negative.json: field "tests\[0\].fps" must be 0 or a number from 1e-06 to 1e\+09, not -3.5
h-runs-huge.json|h-runs-huge.json: field "tests\[1\].runs_fps\[0\]" must be 0 or a number from 1e-06 to 1e\+09, not 1e\+300
h-tests-object.json|h-tests-object.json: field "tests" must be an array of at most 7 entries, not \{"a":1\}
h-duplicate.json|h-duplicate.json: tests\[0\] and tests\[2\] are both test 2
h-same-name.json|h-same-name.json: tests\[0\] and tests\[1\] are both named "Rotozoomer"
h-empty.json|h-empty.json is not valid JSON \(it is empty\)
h-cut.json|h-cut.json is not valid JSON
h-latin1.json|h-latin1.json is not valid JSON
adir|cannot read adir: Is a directory
/proc/self/mem|cannot read /proc/self/mem: Input/output error
/dev/zero|cannot read /dev/zero: not a regular file or a pipe
nowriter.json|nowriter.json is not valid JSON \(it is empty\)
missing.json|cannot read missing.json: No such file or directory
CASES
# A pipe is read: compare <(...).
"$CLI" compare c1.json <(cat c2.json) >/dev/null || fail "compare of a pipe"

# Text from files is printed with its control characters escaped: a CPU, label, profile and
# test name holding escape sequences, in the table and in the messages.
python3 - <<'PY'
import json
doc = json.load(open("c1.json"))
doc["machine"]["cpu"] = "CPU\u001b[2J\u009b31m"
doc["label"] = "label\u001b]0;title\u0007"
doc["tests"][0]["name"] = "Rotozoomer\u001b[1A"
json.dump(doc, open("esc.json", "w"))
doc["profile"] = "desk\u001b[5mtop"
json.dump(doc, open("esc-profile.json", "w"))
PY
"$CLI" compare esc.json esc.json >esc.txt 2>esc.err || fail "compare of escapes: $(cat esc.err)"
"$CLI" compare esc.json esc-profile.json >>esc.txt 2>>esc.err
"$CLI" compare c1.json "$(printf 'no\033[2Jfile.json')" >>esc.txt 2>>esc.err
python3 - <<'PY' || fail "raw control characters reached the terminal: $(cat -v esc.txt esc.err)"
out = open("esc.txt", "rb").read() + open("esc.err", "rb").read()
assert b"\x1b" not in out and b"\x07" not in out and b"\xc2\x9b" not in out, out
for shown in (b"CPU\\x1b[2J\\xc2\\x9b31m", b"label\\x1b]0;title\\x07", b"Rotozoomer\\x1b[1A", b"desk\\x1b[5mtop",
              b"no\\x1b[2Jfile.json"):
    assert shown in out, shown
PY

# Strings from the machine that are not UTF-8 (a CPU name, the host name, the OS name) are
# recorded with U+FFFD in place of the bad bytes, and shown escaped in the table. Faked in a
# user, mount and UTS namespace where the system allows one.
if unshare -r -m -u true 2>/dev/null; then
    printf 'processor\t: 0\nmodel name\t: Bad \377\376 CPU \033[31m\n' >fake-cpuinfo
    printf 'PRETTY_NAME="Bad \351 OS"\n' >fake-os-release
    echo "old" >machine.json
    unshare -r -m -u sh -c 'mount --bind fake-cpuinfo /proc/cpuinfo && mount --bind fake-os-release /etc/os-release &&
        printf "h\377st" >/proc/sys/kernel/hostname && exec "$@"' sh \
        "$CLI" run --data "$DATA" --frames 1 --tests 0 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --json machine.json --csv machine.csv \
        >machine.txt 2>machine.err || fail "run with a machine's bad bytes: $(cat machine.err)"
    python3 - <<'PY' || fail "machine strings: $(cat -v machine.json machine.txt)"
import csv, json
doc = json.load(open("machine.json"))
assert doc["machine"]["cpu"] == "Bad \ufffd\ufffd CPU \u001b[31m", doc["machine"]["cpu"]
assert doc["machine"]["os"] == "Bad \ufffd OS" and doc["label"] == "h\ufffdst", (doc["machine"]["os"], doc["label"])
row = next(csv.DictReader(open("machine.csv", encoding="utf-8")))
assert row["cpu"] == doc["machine"]["cpu"] and row["label"] == doc["label"], row
table = open("machine.txt", "rb").read()
assert b"\x1b" not in table and b"Bad \xef\xbf\xbd\xef\xbf\xbd CPU \\x1b[31m" in table, table
PY
else
    echo "benchcli_test.sh: no user namespaces here; the machine's bad bytes are left to the unit tests" >&2
fi

# A write that fails (here: the file size limit) is reported with status 1 and leaves the old
# file as it was and no temporary file: JSON, CSV rows appended, the results BMP, a frame's
# BMP and raw dump.
"$CLI" frame 0 0 old.bmp --data "$DATA" && "$CLI" frame 0 0 old.raw --raw --data "$DATA" || fail "frames to keep"
cp run.json old.json && cp run.csv old.csv
for f in json csv bmp raw; do cp "old.$f" "before.$f"; done
short="--data $DATA --frames 1 --tests 0 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0"
while IFS='|' read -r file pattern args; do
    # shellcheck disable=SC2086
    (ulimit -f 1 && exec "$CLI" $args) >out.txt 2>err.txt
    status=$?
    [ "$status" = 1 ] || fail "$args over the file size limit: status $status: $(cat err.txt)"
    grep -Eq "cannot write $WORK/$file: $pattern$" err.txt || fail "$args over the file size limit: $(cat err.txt)"
    cmp -s "$file" "before.${file#old.}" || fail "$args over the file size limit changed $file"
    [ -z "$(find . -maxdepth 1 -name '.*.tmp')" ] || fail "$args left a temporary file: $(ls -a)"
done <<CASES
old.json|File too large|run $short --json old.json
old.csv|File too large|run $short --csv old.csv
old.bmp|.+|run $short --results-bmp old.bmp
old.bmp|.+|frame 0 0 old.bmp --data $DATA
old.raw|File too large|frame 0 0 old.raw --raw --data $DATA
CASES

# A symlink or a FIFO at an output's name is replaced by the file, never written through and
# never waited on; a CSV's rows are carried over from a regular file only.
for kind in symlink fifo; do
    for f in json csv bmp raw; do
        rm -f "at.$f"
        echo "keep" >"target.$f"
        if [ $kind = symlink ]; then ln -s "target.$f" "at.$f"; else mkfifo "at.$f"; fi
    done
    # shellcheck disable=SC2086
    timeout 120 "$CLI" run $short --json at.json --csv at.csv --results-bmp at.bmp >/dev/null 2>err.txt ||
        fail "run onto a $kind: $(cat err.txt)"
    timeout 60 "$CLI" frame 0 0 at.raw --raw --data "$DATA" 2>err.txt || fail "frame onto a $kind: $(cat err.txt)"
    for f in json csv bmp raw; do
        [ -f "at.$f" ] && [ ! -L "at.$f" ] || fail "at.$f: the $kind is still there"
        [ "$(cat "target.$f")" = keep ] || fail "at.$f: written through the $kind"
    done
    [ "$(wc -l <at.csv)" = 2 ] || fail "at.csv onto a $kind: $(cat at.csv)"
    python3 -c "import json; json.load(open('at.json'))" || fail "at.json onto a $kind"
done

# Empty values are mistakes, not "all tests", "no file" or "here": refused before anything runs.
for option in --tests --frames --scale --min-seconds --repeat --workers --max-workers --tolerance --settle --json \
    --csv --results-bmp --data --label; do
    for form in "$option=" "$option ''"; do
        eval "set -- $form"
        expect 2 "^$(basename "$CLI") run: $option needs a value, not an empty one$" "$CLI" run "$@" --frames 1
        [ ! -s "$WORK/out" ] || fail "run $form ran"
    done
done
expect 2 "^$(basename "$CLI") verify: --data needs a directory" "$CLI" verify --data ""
expect 2 "^$(basename "$CLI") frame: --data needs a directory" "$CLI" frame 0 0 e.bmp --data ""
expect 2 "^$(basename "$CLI") frame: the output needs a file name" "$CLI" frame 0 0 ""
expect 2 "^$(basename "$CLI") compare: a results file's name cannot be empty" "$CLI" compare c1.json ""

# Two outputs on one file, however named, and an output on a data file the run reads (here a
# data folder whose model is a link to a file that --json would replace) are refused.
mkdir -p sub linked
ln -s "$WORK/c1.json" alias.csv
cp "$DATA/draculf.bin" linked/
cp "$DATA/bunnybig.3do" model.json
cp "$DATA/draculf.bin" texture.raw
ln -s ../model.json linked/bunnybig.3do
mkdir texdir && cp "$DATA/bunnybig.3do" texdir/ && ln -s ../texture.raw texdir/draculf.bin
cp model.json model.before && cp texture.raw texture.before
while IFS='|' read -r pattern args; do
    # shellcheck disable=SC2086
    expect 2 "^$(basename "$CLI") (run|frame): $pattern" "$CLI" $args
    [ ! -s "$WORK/out" ] || fail "$args ran"
done <<CASES
--json and --csv name the same file $WORK/./x.json|run --json x.json --csv ./x.json
--json and --csv name the same file $WORK/sub/../x.json|run --json x.json --csv sub/../x.json
--json and --csv name the same file $WORK/alias.csv|run --json c1.json --csv alias.csv
--json $WORK/model.json is the data file $WORK/linked/bunnybig.3do|run --data linked --json model.json
the output $WORK/texture.raw is the data file $WORK/texdir/draculf.bin|frame 0 0 texture.raw --raw --data texdir
CASES
cmp -s model.json model.before && cmp -s texture.raw texture.before || fail "a data file was written"

# Standard output that cannot be written (a full disk, closed, a pipe with no reader): status 1
# and a message, for every command that prints. The table never lands in an output file.
closed_pipe() {
    python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode)' "$@"
}
while IFS='|' read -r args; do
    for how in full closed pipe; do
        # shellcheck disable=SC2086
        case $how in
        full) "$CLI" $args >/dev/full 2>err.txt ;;
        closed) "$CLI" $args >&- 2>err.txt ;;
        pipe) closed_pipe "$CLI" $args 2>err.txt ;;
        esac
        status=$?
        [ "$status" = 1 ] || fail "$args, standard output $how: status $status: $(cat err.txt)"
        grep -Eq "^$(basename "$CLI"): cannot write to standard output: (No space left on device|Bad file descriptor|Broken pipe)$" err.txt ||
            fail "$args, standard output $how: $(cat err.txt)"
    done
done <<CASES
run $short
run $short --json -
run $short --csv -
run $short --json x.json
verify --data $DATA
list
compare c1.json c2.json
--help
--version
run --help
frame --help
verify --help
compare --help
list --help
CASES
# shellcheck disable=SC2086
"$CLI" run $short --json out-closed.json >&- 2>/dev/null
python3 -c "import json; json.load(open('out-closed.json'))" || fail "the table went into the JSON file: $(head -3 out-closed.json)"
echo "ok: benchcli $PROFILE"
