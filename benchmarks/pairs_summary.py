#!/usr/bin/python3
"""The figures of benchmarks/pairs.sh: per pair of runs, the headline ratio of each test (b / a),
the flags of each run with what set them, the load average, and compare's verdicts; then per
profile the counts that say whether two runs of one build on one machine agree.

    benchmarks/pairs_summary.py OUT_DIR PAIRS
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs", "report"))

import comparison  # noqa: E402
from results import ResultsError, read_results  # noqa: E402


def flags(run):
    """The run's flagged tests as text ("2 disturbed (time-sliced), 5 unsettled"), or ""."""
    marks = []
    if run.sentinel_reference_ms and run.sentinel_best_ms:
        slow = run.sentinel_best_ms / run.sentinel_reference_ms
        if any("slow machine" in t.causes for t in run.tests):
            marks.append("slow machine (calibration %.3fx the kept best)" % slow)
    for t in run.tests:
        if t.disturbed and t.causes == ["slow machine"]:
            continue
        if t.disturbed:
            marks.append("%d disturbed (%s; cpu %.0f %%, sentinel %.2fx)"
                         % (t.index, ", ".join(t.causes), t.cpu_share * 100, t.sentinel_slowdown))
        elif t.unsettled:
            marks.append("%d unsettled" % t.index)
    return ", ".join(marks)


def seconds(path):
    try:
        with open(path + ".time") as f:
            return float(f.read())
    except (OSError, ValueError):
        return None


def _median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def _fastest(t, how_many, counted_only=False):
    """The mean of the fastest how_many(n) of the test's n workers (those that counted, if asked)."""
    workers = [f for f, u in zip(t.workers_fps, t.workers_used) if u or not counted_only] or t.workers_fps
    if not workers:
        return t.fps
    workers = sorted(workers, reverse=True)[:how_many(len(workers))]
    return sum(workers) / len(workers)


# Figures a run could give, from what its file holds: the headline, and the others it was
# chosen against.
ESTIMATORS = {
    "headline (as the file gives it)": lambda t: t.fps,
    "median of the workers' per-frame fastest": lambda t: _median(t.workers_fps) if t.workers_fps else t.fps,
    "best worker's per-frame fastest": lambda t: max(t.workers_fps) if t.workers_fps else t.fps,
    "mean of the workers' per-frame fastest": lambda t: (sum(t.workers_fps) / len(t.workers_fps)
                                                        if t.workers_fps else t.fps),
    "mean of the fastest two workers": lambda t: _fastest(t, lambda n: min(n, 2)),
    "mean of the fastest half of the counted workers": lambda t: _fastest(t, lambda n: min(n, max(2, (n + 1) // 2)), True),
    "fastest run": lambda t: max(t.runs_fps),
    "median run (typical)": lambda t: _median(t.runs_fps),
}


def estimators(runs):
    """Per estimator, in how many pairs it agrees within 3 % on every test, and its worst."""
    for name, figure in ESTIMATORS.items():
        agreeing, worst_of_all = 0, 0.0
        for a, b in runs:
            base = {t.name: figure(t) for t in a.tests}
            worst = max(abs(figure(t) / base[t.name] - 1) for t in b.tests)
            agreeing += worst <= 0.03
            worst_of_all = max(worst_of_all, worst)
        print("  %-52s within 3 %% in %d of %d pairs, worst %.1f %%" % (name, agreeing, len(runs), worst_of_all * 100))


def summary(folder, profile, pairs):
    print("== %s" % profile)
    agreeing = unflagged = wide_unflagged = verdicts = flagged_runs = differing = differing_flagged = 0
    narrow = 0
    times, read = [], []
    for n in range(pairs):
        paths = [os.path.join(folder, "%s-%d-%s.json" % (profile, n, side)) for side in "ab"]
        try:
            a, b = (read_results(p) for p in paths)
        except ResultsError as e:
            print("pair %d: %s" % (n, e))
            continue
        times += [s for s in map(seconds, paths) if s is not None]
        read.append((a, b))
        marks = [flags(a), flags(b)]
        flagged = any(marks)
        flagged_runs += sum(1 for m in marks if m)
        base = {t.name: t for t in a.tests}
        ratios, worst, inside = [], 0.0, True
        for t in b.tests:
            r = comparison.ratio(base[t.name], t, a, b)
            ratios.append("%.3f" % r.value)
            worst = max(worst, abs(r.value - 1))
            verdicts += r.verdict in ("faster", "slower")
            inside = inside and r.low is not None and r.low >= 0.97 and r.high <= 1.03
            if r.verdict in ("faster", "slower"):
                ratios[-1] += "(%s)" % r.verdict
        loads = "load %s" % "/".join("%.1f" % (x.conditions.get("load_start") or -1) for x in (a, b))
        print("pair %d: %s  worst %.1f %%  %s  %s%s" % (
            n, " ".join(ratios), worst * 100, loads, "intervals within 0.97..1.03" if inside else "intervals wider",
            "" if not flagged else "  FLAGGED a: %s  b: %s" % (marks[0] or "-", marks[1] or "-")))
        if worst > 0.05:
            differing += 1
            differing_flagged += flagged
        if not flagged:
            unflagged += 1
            agreeing += worst <= 0.03
            narrow += inside
            wide_unflagged += not inside
    print("unflagged pairs agreeing within 3 %% on every test: %d of %d" % (agreeing, unflagged))
    print("pairs differing by more than 5 %% on a test: %d, with a flagged run: %d" % (differing, differing_flagged))
    print("flagged runs: %d of %d" % (flagged_runs, 2 * pairs))
    print("faster/slower verdicts: %d" % verdicts)
    print("unflagged pairs with every interval within 0.97..1.03: %d of %d" % (narrow, unflagged))
    if times:
        print("run times: %.0f .. %.0f s" % (min(times), max(times)))
    if read:
        print("estimators over every pair:")
        estimators(read)


def main():
    folder, pairs = sys.argv[1], int(sys.argv[2])
    for profile in ("handheld", "desktop"):
        summary(folder, profile, pairs)


if __name__ == "__main__":
    main()
