#!/usr/bin/env bash
# The companion command as a user runs it: run with JSON, CSV and the results BMP, verify,
# compare, list, bad usage and bad data files.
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
"$CLI" run --data "$DATA" --frames 3 --tests 0,plasma,rotozoomer-near --repeat 1 --min-seconds 0 \
    --json run.json --csv run.csv --results-bmp run.bmp >table.txt 2>progress.txt || fail "run: $(cat progress.txt)"
grep -q "Blitting Test" table.txt && grep -q "Rotozoomer Near" table.txt || fail "no table: $(cat table.txt)"
grep -q "test 1 Plasma: 3 frames" progress.txt || fail "no progress lines: $(cat progress.txt)"
python3 - "$PROFILE" "$W" "$H" "$DATA" <<'PY' || fail "the JSON or CSV file is incomplete"
import csv, hashlib, json, socket, sys
profile, w, h, data = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
doc = json.load(open("run.json"))
assert doc["format"] == "bench565-results" and doc["profile"] == profile
assert doc["format_version"] == 2 and doc["complete"] is True
assert doc["label"] == socket.gethostname() and doc["mode"] == "headless"
assert doc["sdl"]["video_driver"] is None and doc["sdl"]["linked"].startswith("1.2.")
assert doc["options"] == {"tests": [0, 1, 3], "frames": 3, "scale": 1.0, "min_seconds": 0.0, "repeat": 1,
                          "max_repeat": 10, "max_cv": 0.03}, doc["options"]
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
print("json and csv: ok")
PY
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
# until --min-seconds have passed; per test the median and spread of its runs.
"$CLI" run --data "$DATA" --frames 2 --tests 2,0 --repeat 3 --max-repeat 3 --min-seconds 0.02 --json rep.json \
    >rep.txt 2>rep.err || fail "run --repeat: $(cat rep.err)"
[ "$(grep ' frames$' rep.err | grep -o 'test [0-9]' | tr -d 'test \n')" = 202020 ] || fail "repeats not interleaved: $(cat rep.err)"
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
    assert t["fps"] == statistics.median(runs) and t["fps_min"] == min(runs) and t["fps_max"] == max(runs)
    mean = statistics.mean(runs)
    half = 4.303 * statistics.stdev(runs) / 3 ** 0.5
    assert abs(t["fps_low95"] - (mean - half)) <= 1e-6 * mean and abs(t["fps_high95"] - (mean + half)) <= 1e-6 * mean
    assert abs(t["cv"] - statistics.stdev(runs) / mean) < 1e-9
    assert t["noisy"] == (t["cv"] > 0.03)
print("repeats: ok")
PY
# A test above the limit of variation gets runs up to --max-repeat and a warning; the
# smallest limit makes every test exceed it.
"$CLI" run --data "$DATA" --frames 1 --tests 0 --repeat 2 --max-repeat 4 --min-seconds 0 --max-cv 0.0001 \
    --json noisy.json >/dev/null 2>noisy.err || fail "run --max-cv: $(cat noisy.err)"
python3 -c "
import json; t = json.load(open('noisy.json'))['tests'][0]
assert len(t['runs_fps']) == 4 and t['noisy'], t" || fail "no extra runs: $(cat noisy.json)"
grep -q "warning: test 0 Blitting Test varies" noisy.err || fail "no warning: $(cat noisy.err)"

# SIGINT or SIGTERM during the first test: nothing finished, the file written all the same,
# marked incomplete; status 130 or 143.
for sig in INT:130 TERM:143; do
    rm -f sig.json sig.err
    "$CLI" run --data "$DATA" --tests 0,1,2 --repeat 1 --min-seconds 600 --frames 1 --json sig.json \
        >sig.txt 2>sig.err &
    pid=$!
    for _ in $(seq 600); do grep -q "test 0" sig.err 2>/dev/null && break; sleep 0.05; done
    kill -"${sig%:*}" $pid
    wait $pid
    status=$?
    [ "$status" = "${sig#*:}" ] || fail "SIG${sig%:*}: status $status: $(cat sig.err)"
    python3 -c "
import json; d = json.load(open('sig.json'))
assert d['complete'] is False and d['tests'] == []" || fail "SIG${sig%:*}: $(cat sig.json)"
    grep -q "interrupted" sig.txt || fail "SIG${sig%:*}: the table does not say the run is incomplete"
done
# Stopped once a run has finished (the second has begun): the finished runs are written.
"$CLI" run --data "$DATA" --tests 0 --repeat 1000 --max-repeat 1000 --min-seconds 0.5 --frames 1 --json fin.json \
    >/dev/null 2>fin.err &
pid=$!
for _ in $(seq 600); do [ "$(grep -c "test 0" fin.err)" -ge 2 ] && break; sleep 0.05; done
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
grep -Eq "^geometric mean +1.000$" compare.txt || fail "compare: $(cat compare.txt)"

# Runs to compare: two alike, one in a window, one of other frames, one of other data.
same="--frames 2 --tests 2,0 --repeat 3 --max-repeat 3 --min-seconds 0"
# shellcheck disable=SC2086
{
    "$CLI" run --data "$DATA" $same --json c1.json && "$CLI" run --data "$DATA" $same --json c2.json &&
        "$CLI" run --data "$DATA" $same --window --json cw.json &&
        "$CLI" run --data "$DATA" --frames 3 --tests 2,0 --repeat 3 --min-seconds 0 --json cf.json &&
        "$CLI" run --data other $same --ignore-verify --json cd.json
} >/dev/null 2>&1 || fail "runs to compare"
python3 -c "
import json; d = json.load(open('cw.json'))
assert d['mode'] == 'window' and d['sdl']['video_driver'] == 'dummy', d['sdl']" || fail "cw.json: $(head -c 600 cw.json)"
"$CLI" compare c1.json c2.json c1.json >compare.txt 2>compare.err || fail "compare of alike runs: $(cat compare.err)"
[ "$(grep -Ec '^[02] (Rotozoomer|Blitting Test) +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+\.\.([0-9.]+|inf)  (faster|slower|within noise)$' compare.txt)" = 4 ] ||
    fail "compare: no ratios with intervals: $(cat compare.txt)"
# The baseline against itself: a ratio of 1 within noise.
[ "$(grep -Ec ' 1\.000 +[0-9.]+\.\.([0-9.]+|inf)  within noise$' compare.txt)" -ge 2 ] || fail "compare with itself: $(cat compare.txt)"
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
grep -Eq "^$(basename "$CLI") [^ ]+ \(profile $PROFILE\)$" version.txt || fail "--version: $(cat version.txt)"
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
expect 1 "^bench565: cannot open draculf.bin: No such file or directory" "$CLI" run --data empty --frames 1
expect 1 "cannot use data directory nowhere" "$CLI" verify --data nowhere
expect 1 "is not valid JSON" "$CLI" compare a.json list.txt
expect 1 "cannot read missing.json" "$CLI" compare a.json missing.json
expect 1 "cannot write /nonexistent/x.bmp" "$CLI" frame 0 0 /nonexistent/x.bmp --data "$DATA"
echo "ok: benchcli $PROFILE"
