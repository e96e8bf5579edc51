#!/usr/bin/env bash
# Fresh runs of the companion command with --frame-times and --results-bmp, and the report made
# from them: the frame times in the JSON file are every frame of every run in the order drawn
# (every k-th frame past 2000), consistent with the figures the command computed from all of
# them; the page shows their distributions and both results screens.
# Usage: report_fresh_run.sh BENCHCLI PROFILE DATA_DIR REPORT_DIR
set -u
CLI=$1
PROFILE=$2
DATA=$3
REPORT=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

"$CLI" run --data "$DATA" --frame-times >out 2>err
[ $? = 2 ] && grep -q -- "--frame-times needs --json" err || fail "--frame-times without --json: $(cat err)"

# Every test, a few frames twice: every frame is kept.
"$CLI" run --data "$DATA" --frames 20 --repeat 2 --min-seconds 0 --frame-times --label short \
    --json short.json --results-bmp short.bmp >/dev/null 2>err || fail "run: $(cat err)"
# One test of 3000 frames: more than are kept.
"$CLI" run --data "$DATA" --tests 0 --frames 3000 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --frame-times --label long \
    --json long.json --results-bmp long.bmp >/dev/null 2>err || fail "run: $(cat err)"
# Without the option, no frame times.
"$CLI" run --data "$DATA" --tests 1 --frames 20 --repeat 2 --min-seconds 0 --json plain.json >/dev/null 2>err ||
    fail "run: $(cat err)"

/usr/bin/python3 - <<'PY' || fail "the frame times in the JSON files"
import json, math
def percentile(ordered, p):
    return ordered[max(math.ceil(p * len(ordered)), 1) - 1]
for name in ("short.json", "long.json"):
    doc = json.load(open(name))
    for t in doc["tests"]:
        times, stride, drawn = t["frame_times_ms"], t["frame_times_stride"], t["frames_drawn"]
        # With --min-seconds 0 each run is one pass of the range; every k-th frame of each run
        # is kept, k the smallest power of the range's base (the least prime that does not
        # divide its length) that keeps at most 2000.
        runs, frames = len(t["runs_fps"]), t["frames"]
        assert runs * frames == drawn, (name, t["name"], runs, frames, drawn)
        kept = lambda k: runs * math.ceil(frames / k)
        base = next(b for b in (2, 3, 5, 7, 11, 13) if frames % b)
        k = 1
        while kept(k) > 2000:
            k *= base
        assert stride == k, (name, t["name"], stride, drawn)
        assert len(times) == kept(stride) <= 2000, (name, t["name"], len(times), drawn)
        assert all(isinstance(v, float) and v >= 0 for v in times), (name, t["name"])
        ordered = sorted(times)
        if stride == 1:
            # The command's median and maximum come from the same frames, before rounding to 0.1 us
            # (half of 1e-4 ms at most, and a little for the binary fractions).
            assert abs(percentile(ordered, 0.5) - t["median_ms"]) <= 6e-5, (name, t["name"])
            assert abs(ordered[-1] - t["max_ms"]) <= 6e-5, (name, t["name"])
        else:
            assert ordered[-1] <= t["max_ms"] + 6e-5, (name, t["name"])
        # The frames kept add up to no more than the run's time. With one frame in 'stride'
        # kept, those may be the slower ones (a busy machine's pause falls on any frame): their
        # sum is bounded, not their sum scaled up by the stride.
        assert sum(times) <= t["seconds"] * 1000 * 1.5 + 1, (name, t["name"])
    print(name, [(t["name"], len(t["frame_times_ms"]), t["frame_times_stride"]) for t in doc["tests"]])
long = json.load(open("long.json"))["tests"][0]
assert long["frames_drawn"] >= 3000 and long["frame_times_stride"] >= 2, long["frame_times_stride"]
plain = json.load(open("plain.json"))["tests"][0]
assert "frame_times_ms" not in plain and "frame_times_stride" not in plain, plain.keys()
PY

# The short runs compared; the long one alone (its frame ranges differ).
/usr/bin/python3 "$REPORT/report.py" short.json plain.json -o page.html >out 2>err || fail "report.py: $(cat err)"
/usr/bin/python3 "$REPORT/report.py" long.json -o long.html >out 2>err || fail "report.py: $(cat err)"
/usr/bin/python3 - <<'PY' || fail "the pages of the fresh runs"
import json
page = open("page.html", encoding="utf-8").read()
assert 'class="warnings"' not in page, "runs of the same options are comparable"
assert page.count('<section class="frame-times">') == 7, "a frame time chart per test"
assert page.count('<img class="screen"') == 1, "the results screen"
for name in ("short.json", "plain.json"):
    for t in json.load(open(name))["tests"]:
        assert '<td class="n">%.1f</td>' % t["fps"] in page, (name, t["name"])
page = open("long.html", encoding="utf-8").read()
long = json.load(open("long.json"))["tests"][0]
assert page.count('<section class="frame-times">') == 1 and page.count('<img class="screen"') == 1
assert '<td class="n">%d (every %d)</td>' % (len(long["frame_times_ms"]), long["frame_times_stride"]) in page
print("pages: ok")
PY
echo "fresh runs and their report: ok"
