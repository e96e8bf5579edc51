#!/usr/bin/python3
"""One table of hand-made pairs of results files, run through compare (the companion, its output
parsed) and through the report's comparison (programs/report, as its tables give it): both must
give each pair the expected ratio, interval and verdict, to the 3 decimals they print. The files
are of format 4 (and a few of format 2, as older runs wrote them, and of format 6, with the
cluster and the measured clock): a device clearly faster or slower, one within noise, the edges
of the margin, ratios without an interval, and tests that get no verdict. Then pairs that are
not comparable for their clusters, and both readers of the rules' table
(formats/verdict_rules.json) on tables that are missing or malformed.

A figure has an interval when its test has two runs or more and its 95 % interval has some width
and a high end above 0 (one counted worker's figure has none); the ratio has one only when both
figures have one, else "no interval (why)" and no verdict. The ratio's interval runs from the
other's low end over the baseline's high end to the other's high end over the baseline's low
end, their relative widths (as logarithms) added in quadrature; a low end at or below 0 counts
as no bound (0 for the ratio's low end, inf for its high end). The verdict is faster or slower
only when that interval lies wholly beyond 1 + M or below 1 / (1 + M), M being the largest of
3 % and each run's spread between the workers that counted ((highest - lowest) / lowest); an
interval wholly beyond 1.03 or 1 / 1.03 but within that spread is "unsure: the workers of ...
differ by N %" (the wider spread named), never within noise; else within noise. A test
disturbed or unsettled in either file (disturbed first, the baseline first) gets "unsure: ..."
instead, and so does every test of two files whose measured clocks are more than 3 % apart
(format 6) or, without clocks, of two files of one CPU model whose calibration loops took more
than 10 % apart. The figures of each file are chosen for the rule, not measured.
Usage: benchcli_verdicts.py BENCHCLI
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = sys.argv[1]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPORT = os.path.join(ROOT, "programs", "report")
sys.path.insert(0, REPORT)
import results as report_results  # noqa: E402
import tables as report_tables  # noqa: E402

# Six workers within 1 % of each other: a spread below the 3 % margin.
QUIET_WORKERS = (0.995, 1.0, 1.0, 1.005, 1.0, 1.0)

# The clusters of a big.LITTLE phone, as format 6 records them: (index, CPUs, core kind, lowest
# and highest kHz); and the texts of the machine's clusters, slowest first.
BIG = (1, [4, 5, 6, 7], "Cortex-A76", 408000, 2400000)
LITTLE = (0, [0, 1, 2, 3], "Cortex-A55", 408000, 1800000)
CLUSTERS = ["CPUs 0-3, Cortex-A55, 408-1800 MHz", "CPUs 4-7, Cortex-A76, 408-2400 MHz"]


def results(label, fps, low, high, workers=None, used=None, repeat=2, disturbed=False, causes=(), unsettled=False,
            sentinel=0.4, cpu="AMD EPYC", version=4, cluster=BIG, clusters=CLUSTERS, clock=2390.0,
            headline_clock="best"):
    """A results file of one test, Plasma, with these figures: of format 4 with every field the
    companion writes, the workers' figures as given (by default six quiet ones around fps), or
    of format 2 with every field that had (format 5: no worker failed; format 6: on 'cluster',
    None for --cluster all, its best measured clock 'clock' MHz, None where not measured, and the
    clock its headline was drawn at 'headline_clock', by default the best)."""
    workers = [fps * k for k in QUIET_WORKERS] if workers is None else list(workers)
    used = [True] * len(workers) if used is None else list(used)
    runs = [fps] * (len(workers) * repeat if version >= 3 else repeat)
    doc = {
        "format": "bench565-results", "format_version": version, "profile": "handheld", "width": 320,
        "height": 240, "label": label, "mode": "headless",
        "machine": {"cpu": cpu, "cores": 8, "kernel": "Linux 6.1.0 x86_64", "os": "Debian GNU/Linux 12 (bookworm)",
                    "memory_bytes": 8 << 30, "cpu_min_khz": 800000, "cpu_max_khz": 3600000, "governor": "performance"},
        "build": {"compiler": "GNU 12.2.0", "flags": "-O3 -DNDEBUG", "build_type": "Release", "version": "v1"},
        "sdl": {"compiled": "1.2.15", "linked": "1.2.15", "video_driver": None},
        "options": {"tests": [1], "frames": None, "scale": 1.0, "min_seconds": 0.4, "repeat": repeat},
        "data_files": {"draculf.bin": "a" * 64, "bunnybig.3do": "b" * 64},
        "verification": {"result": "passed", "checkpoints_differing": 0}, "date": "2026-01-01T00:00:00Z",
        "complete": True,
    }
    test = {"index": 1, "name": "Plasma", "first_frame": 3000, "frames": 3000, "frames_drawn": 3000 * len(runs),
            "seconds": 3000 * len(runs) / fps, "fps": fps, "fps_low95": low, "fps_high95": high,
            "runs_fps": runs, "fps_min": fps, "fps_max": fps, "cv": 0.01, "median_ms": 1000 / fps,
            "p95_ms": 1000 / fps, "max_ms": 1000 / fps}
    if version == 2:
        doc["options"].update(max_repeat=10, max_cv=0.03)
        test["noisy"] = False
    else:
        doc["options"].update(workers=len(workers), max_workers=max(len(workers), 8), tolerance=0.02,
                              settle_seconds=0.0)
        doc.update(headline_figure="per worker, per frame number the fastest time over its undisturbed passes, "
                                   "summed; the mean over the fastest half of the workers",
                   conditions={"affinity": [0, 1, 2, 3, 4, 5, 6, 7], "load_start": 0.1, "load_end": 0.2,
                               "busy_cpus_start": [], "busy_cpus_end": [], "settled_seconds": 0.0, "warning": None},
                   **({} if version >= 6 else {"sentinel_best_ms": sentinel, "sentinel_reference_ms": None}))
        counted = [w for w, u in zip(workers, used) if u]
        test.update(workers_fps=workers, workers_used=used,
                    halves_fps=[sum(counted[0::2]) / len(counted[0::2]),
                                sum(counted[1::2]) / len(counted[1::2]) if counted[1::2] else 0],
                    unsettled=unsettled, typical_fps=fps, typical_low95=low, typical_high95=high,
                    disturbed=disturbed, causes=list(causes),
                    disturbance={"cpu_share": 0.5 if "time-sliced" in causes else 0.99,
                                 "involuntary_switches_per_second": 2.0, "slow_frame_share": 0.0,
                                 "runs_left_out": len(runs) if disturbed else 0, "cycles_per_frame": None,
                                 "khz_low": 3600000, "khz_high": 3600000, "temperature_c": 45.0,
                                 "throttle_events": 1 if "throttled" in causes else 0})
        if version < 6:
            test["disturbance"]["sentinel_slowdown"] = 1.3 if "slow core" in causes else 1.01
    if version >= 5:
        doc["worker_failures"] = []
        test["failed_workers"] = []
    if version >= 6:
        index, cpus, kind, min_khz, max_khz = cluster or (None, list(range(8)), "all", None, None)
        doc.update(cluster={"index": index, "cpus": cpus, "core_kind": kind, "min_khz": min_khz, "max_khz": max_khz,
                            "capacity": 1024 if index == 1 else None},
                   clusters=list(clusters), worker_cpus=[str(cpus[w % len(cpus)]) for w in range(len(workers))],
                   clock={"best_mhz": clock, "reference_mhz": None, "low_mhz": clock and clock * 0.99,
                          "high_mhz": clock},
                   heat={"zones_start": ["bigcore0-thermal 41.0"], "zones_end": ["bigcore0-thermal 52.5"],
                         "firmware": []})
        test.update(clock_low_mhz=clock and clock * 0.99, clock_high_mhz=clock,
                    workers_clock_mhz=[clock or 0] * len(workers), seen=[],
                    headline_clock_mhz=clock if headline_clock == "best" else headline_clock)
    doc["tests"] = [test]
    return doc


def same(fps, low, high):
    return {"fps": fps, "low": low, "high": high}


# A baseline of 100 fps with a narrow interval, for the edges of the margin.
NARROW = same(100, 99.99, 100.01)
# Several runs, one worker counted (the others' runs all disturbed): a figure of no interval. The
# companion marks such a test unsettled as well (one half of the workers is empty); not here, to
# see the interval's rule alone.
ONE_COUNTED = dict(same(100, 100, 100), workers=(100, 90, 80), used=(True, False, False))

# (what, baseline, other, ratio, interval, verdict), run through compare and the report alike; a
# file's figures as fps, low, high and what else differs from results()'s defaults.
CASES = [
    ("twice as fast", same(100, 95, 105), same(200, 190, 210), "2.000", "1.863..2.147", "faster"),
    ("half as fast", same(100, 95, 105), same(50, 45, 55), "0.500", "0.445..0.557", "slower"),
    ("overlapping intervals", same(100, 90, 110), same(105, 95, 115), "1.050", "0.914..1.207", "within noise"),
    ("the same figures", same(100, 90, 110), same(100, 90, 110), "1.000", "0.868..1.153", "within noise"),
    ("5 % faster, narrow intervals", same(100, 99.9, 100.1), same(105, 104.9, 105.1), "1.050", "1.049..1.051",
     "faster"),
    ("5 % slower, narrow intervals", same(105, 104.9, 105.1), same(100, 99.9, 100.1), "0.952", "0.951..0.954",
     "slower"),
    # Wholly above 1 but within the 3 % two runs of one build on one machine can differ by.
    ("2 % faster, narrow intervals", same(100, 99.9, 100.1), same(102, 101.9, 102.1), "1.020", "1.019..1.021",
     "within noise"),
    ("2 % slower, narrow intervals", same(102, 101.9, 102.1), same(100, 99.9, 100.1), "0.980", "0.979..0.982",
     "within noise"),
    # The edges of the 3 % margin: the baseline's interval is narrow, so the ratio's low end is
    # about the other's low end over 100, its high end about 100 over the baseline's low end.
    ("low end just above 1 + 3 %", NARROW, same(110, 103.1, 120), "1.100", "1.031..1.200", "faster"),
    ("low end just below 1 + 3 %", NARROW, same(110, 102.9, 120), "1.100", "1.029..1.200", "within noise"),
    ("high end just below 1 / (1 + 3 %)", same(110, 103.1, 120), NARROW, "0.909", "0.833..0.970", "slower"),
    ("high end just above 1 / (1 + 3 %)", same(110, 102.9, 120), NARROW, "0.909", "0.833..0.972", "within noise"),
    # A spread between the workers wider than 3 % widens the margin to it: here 10 % in the
    # baseline (95 and 104.5 fps), 12 % in the other run (100 and 112 fps). An interval wholly
    # beyond 3 % but within that spread is no sign of equal figures: the workers' spread says
    # the machine moved, and the verdict names it.
    ("beyond 3 %, within the baseline's 10 % spread", dict(NARROW, workers=(95, 104.5)),
     same(110, 109.5, 111), "1.100", "1.095..1.110", "unsure: the workers of the baseline differ by 10.0 %"),
    ("beyond 3 %, within the baseline's 9.1 % spread", dict(NARROW, workers=(100, 109.1)),
     same(105, 104.5, 105.5), "1.050", "1.045..1.055", "unsure: the workers of the baseline differ by 9.1 %"),
    ("reaching into 3 %, within the baseline's spread", dict(NARROW, workers=(95, 104.5)),
     same(102, 101, 103), "1.020", "1.010..1.030", "within noise"),
    ("beyond the baseline's 10 % spread", dict(NARROW, workers=(95, 104.5)),
     same(111, 110.5, 112), "1.110", "1.105..1.120", "faster"),
    ("beyond the baseline's spread, within the other's 12 %", dict(NARROW, workers=(95, 104.5)),
     dict(same(111, 110.5, 112), workers=(100, 112)), "1.110", "1.105..1.120",
     "unsure: the workers of this run differ by 12.0 %"),
    ("below the other's 10 % spread", same(111, 110.5, 112), dict(NARROW, workers=(95, 104.5)),
     "0.901", "0.893..0.905", "slower"),
    ("within the other's 10 % spread", same(110, 109.5, 111), dict(NARROW, workers=(95, 104.5)),
     "0.909", "0.901..0.913", "unsure: the workers of this run differ by 10.0 %"),
    # A worker that did not count (no undisturbed run) widens nothing.
    ("a worker left out", dict(NARROW, workers=(95, 104.5, 150), used=(True, True, False)),
     same(111, 110.5, 112), "1.110", "1.105..1.120", "faster"),
    # Bounds at or below 0: a low end there is no bound; a high end there, no interval measured.
    ("other's low end below 0", same(100, 90, 110), same(10, -20, 40), "0.100", "0.000..0.402", "slower"),
    ("other's low end at 0", same(100, 90, 110), same(10, 0, 12), "0.100", "0.000..0.123", "slower"),
    ("baseline's low end below 0", same(100, -5, 205), same(300, 290, 310), "3.000", "1.462..inf", "faster"),
    ("baseline's low end at 0", same(100, 0, 150), same(300, 290, 310), "3.000", "1.997..inf", "faster"),
    ("baseline's high end at 0", same(100, -5, 0), same(300, 290, 310), "3.000", "", "no interval (none measured)"),
    ("other's high end at 0", same(100, 95, 105), same(300, 0, 0), "3.000", "", "no interval (none measured)"),
    # A verdict needs an interval of each figure: none from one run, nor from one counted worker.
    ("one run in the baseline", dict(same(100, 100, 100), workers=[100], repeat=1), same(300, 290, 310), "3.000",
     "", "no interval (one run)"),
    ("one run in this run", same(100, 95, 105), dict(same(300, 300, 300), workers=[300], repeat=1), "3.000", "",
     "no interval (one run)"),
    ("one counted worker in both", ONE_COUNTED, dict(ONE_COUNTED, fps=120, low=120, high=120), "1.200", "",
     "no interval (one counted worker)"),
    ("one counted worker in the baseline", ONE_COUNTED, same(120, 115, 125), "1.200", "",
     "no interval (one counted worker)"),
    ("one counted worker in this run", same(100, 95, 105), dict(ONE_COUNTED, fps=120, low=120, high=120), "1.200",
     "", "no interval (one counted worker)"),
    # Two counted workers that agree exactly: an interval of no width, and the margin beyond it.
    ("two workers tied in the baseline", dict(same(100, 100, 100), workers=(100, 100)), same(120, 115, 125),
     "1.200", "1.150..1.250", "faster"),
    ("two workers tied in both", dict(same(100, 100, 100), workers=(100, 100)),
     dict(same(102, 102, 102), workers=(102, 102)), "1.020", "1.020..1.020", "within noise"),
    # No verdict for a test disturbed or unsettled in either file, however far apart.
    ("disturbed in the baseline", dict(same(100, 95, 105), disturbed=True, causes=["time-sliced"]),
     same(200, 190, 210), "2.000", "1.863..2.147", "unsure: disturbed in the baseline (time-sliced)"),
    ("disturbed in this run", same(100, 95, 105),
     dict(same(200, 190, 210), disturbed=True, causes=["slow core", "throttled"]), "2.000", "1.863..2.147",
     "unsure: disturbed in this run (slow core, throttled)"),
    ("unsettled in the baseline", dict(same(100, 95, 105), unsettled=True), same(50, 45, 55), "0.500",
     "0.445..0.557", "unsure: unsettled in the baseline"),
    ("unsettled in this run", same(100, 95, 105), dict(same(50, 45, 55), unsettled=True), "0.500", "0.445..0.557",
     "unsure: unsettled in this run"),
    ("unsettled within noise", dict(same(100, 90, 110), unsettled=True), same(100, 90, 110), "1.000",
     "0.868..1.153", "unsure: unsettled in the baseline"),
    # The reasons' order: disturbed before unsettled, the baseline before this run, the test's
    # own before the machine's; and unsure before no interval.
    ("unsettled in the baseline, disturbed in this run", dict(same(100, 95, 105), unsettled=True),
     dict(same(200, 190, 210), disturbed=True, causes=["throttled"]), "2.000", "1.863..2.147",
     "unsure: disturbed in this run (throttled)"),
    ("disturbed in both", dict(same(100, 95, 105), disturbed=True, causes=["slow core"]),
     dict(same(200, 190, 210), disturbed=True, causes=["throttled"]), "2.000", "1.863..2.147",
     "unsure: disturbed in the baseline (slow core)"),
    ("unsettled in both", dict(same(100, 95, 105), unsettled=True), dict(same(200, 190, 210), unsettled=True),
     "2.000", "1.863..2.147", "unsure: unsettled in the baseline"),
    ("unsettled, calibration loops apart", same(100, 95, 105), dict(same(200, 190, 210), unsettled=True,
                                                                    sentinel=0.5), "2.000", "1.863..2.147",
     "unsure: unsettled in this run"),
    ("disturbed with one run", dict(same(100, 100, 100), workers=[100], repeat=1, disturbed=True,
                                    causes=["time-sliced"]), same(300, 290, 310), "3.000", "",
     "unsure: disturbed in the baseline (time-sliced)"),
    # Calibration loops of one CPU model more than 10 % apart: the machine was in another state.
    ("calibration loop 12 % slower", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.448), "2.000",
     "1.863..2.147", "unsure: the calibration loop took 1.12x the baseline's"),
    ("calibration loop 12 % faster", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.4 / 1.12), "2.000",
     "1.863..2.147", "unsure: the calibration loop took 0.89x the baseline's"),
    ("calibration loop 8 % slower", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.432), "2.000",
     "1.863..2.147", "faster"),
    # Exactly 1.10 times the baseline's (the same product of doubles in both): not more than 10 %.
    ("calibration loop exactly 10 % slower", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.4 * 1.10),
     "2.000", "1.863..2.147", "faster"),
    ("calibration loops apart on other CPUs", same(100, 95, 105),
     dict(same(200, 190, 210), sentinel=0.8, cpu="another CPU"), "2.000", "1.863..2.147", "faster"),
    ("calibration loops apart, no interval", ONE_COUNTED, dict(same(300, 290, 310), sentinel=0.8), "3.000", "",
     "unsure: the calibration loop took 2.00x the baseline's"),
    # Format 6 (a measured clock, no calibration loop): two runs whose best clocks are more than
    # 3 % apart ran in other states of the machine (or on other machines); closer clocks, or a
    # clock not measured, leave the verdicts as they are. Clocks below 1 GHz are shown in MHz.
    ("clocks 7.8 % apart", dict(same(100, 95, 105), version=6, clock=3480.0),
     dict(same(200, 190, 210), version=6, clock=3210.0), "2.000", "1.863..2.147",
     "unsure: the machines ran at different clocks (3.48 and 3.21 GHz, 7.8 %)"),
    ("clocks 7.8 % apart, the other faster", dict(same(100, 95, 105), version=6, clock=3210.0),
     dict(same(100, 95, 105), version=6, clock=3480.0), "1.000", "0.932..1.073",
     "unsure: the machines ran at different clocks (3.21 and 3.48 GHz, 7.8 %)"),
    ("clocks 2 % apart", dict(same(100, 95, 105), version=6, clock=3480.0),
     dict(same(200, 190, 210), version=6, clock=3410.4), "2.000", "1.863..2.147", "faster"),
    ("clocks exactly 3 % apart", dict(same(100, 95, 105), version=6, clock=1000.0),
     dict(same(200, 190, 210), version=6, clock=970.0), "2.000", "1.863..2.147", "faster"),
    ("clocks apart across 1 GHz", dict(same(100, 95, 105), version=6, clock=816.0),
     dict(same(200, 190, 210), version=6, clock=1200.0), "2.000", "1.863..2.147",
     "unsure: the machines ran at different clocks (816 MHz and 1.20 GHz, 32.0 %)"),
    ("clocks apart, one of them 1.00 GHz", dict(same(100, 95, 105), version=6, clock=999.7),
     dict(same(200, 190, 210), version=6, clock=950.0), "2.000", "1.863..2.147",
     "unsure: the machines ran at different clocks (1.00 GHz and 950 MHz, 5.0 %)"),
    ("clocks apart below 1 GHz", dict(same(100, 95, 105), version=6, clock=816.0),
     dict(same(200, 190, 210), version=6, clock=600.0), "2.000", "1.863..2.147",
     "unsure: the machines ran at different clocks (816 and 600 MHz, 26.5 %)"),
    ("clocks apart, disturbed", dict(same(100, 95, 105), version=6, clock=3480.0),
     dict(same(200, 190, 210), version=6, clock=3210.0, disturbed=True, causes=["clock drop"]), "2.000",
     "1.863..2.147", "unsure: disturbed in this run (clock drop)"),
    ("clocks apart, no interval", dict(ONE_COUNTED, version=6, clock=3480.0),
     dict(same(300, 290, 310), version=6, clock=3210.0), "3.000", "",
     "unsure: the machines ran at different clocks (3.48 and 3.21 GHz, 7.8 %)"),
    ("clocks apart, within the workers' spread", dict(NARROW, workers=(95, 104.5), version=6, clock=3480.0),
     dict(same(110, 109.5, 111), version=6, clock=3210.0), "1.100", "1.095..1.110",
     "unsure: the machines ran at different clocks (3.48 and 3.21 GHz, 7.8 %)"),
    # The runs' bests 0.7 % apart, but the clocks their headlines were drawn at (their workers')
    # 7.5 % apart: as a loaded shared machine gave them, the figures 7 % apart.
    ("the headlines' clocks apart", dict(NARROW, version=6, clock=4173.0, headline_clock=4122.0),
     dict(same(93, 92.99, 93.01), version=6, clock=4145.0, headline_clock=3814.0), "0.930", "0.930..0.930",
     "unsure: the machines ran at different clocks (4.12 and 3.81 GHz, 7.5 %)"),
    ("the headlines' clocks 1 % apart", dict(NARROW, version=6, clock=4173.0, headline_clock=4122.0),
     dict(same(93, 92.99, 93.01), version=6, clock=4145.0, headline_clock=4081.0), "0.930", "0.930..0.930",
     "slower"),
    # A difference beyond the margin, but within it once divided by the headlines' clocks' ratio:
    # part of it is the clocks', measured (two runs of one build on a loaded machine gave 0.964,
    # their headlines drawn at 4.52 and 4.46 GHz).
    ("slower, within the margin per clock", dict(NARROW, version=6, clock=4530.0, headline_clock=4520.0),
     dict(same(96.4, 96.0, 96.8), version=6, clock=4530.0, headline_clock=4457.0), "0.964", "0.960..0.968",
     "unsure: the clocks differ (4.52 and 4.46 GHz, 1.4 %); per clock the figures differ by 1.8 %"),
    ("faster, within the margin per clock", dict(NARROW, version=6, clock=4100.0, headline_clock=4000.0),
     dict(same(104, 103.9, 104.1), version=6, clock=4100.0, headline_clock=4080.0), "1.040", "1.039..1.041",
     "unsure: the clocks differ (4.00 and 4.08 GHz, 2.0 %); per clock the figures differ by 1.9 %"),
    ("slower at a higher clock", dict(NARROW, version=6, clock=4100.0, headline_clock=4000.0),
     dict(same(96, 95.9, 96.1), version=6, clock=4100.0, headline_clock=4080.0), "0.960", "0.959..0.961",
     "slower"),
    ("a clock of under a gigahertz", dict(NARROW, version=6, clock=1000.0, headline_clock=1000.0),
     dict(same(96.5, 96.4, 96.6), version=6, clock=1000.0, headline_clock=980.0), "0.965", "0.964..0.966",
     "unsure: the clocks differ (1.00 GHz and 980 MHz, 2.0 %); per clock the figures differ by 1.4 %"),
    ("a headline's clock not known", dict(NARROW, version=6, clock=4173.0, headline_clock=None),
     dict(same(93, 92.99, 93.01), version=6, clock=4145.0, headline_clock=3814.0), "0.930", "0.930..0.930",
     "slower"),
    ("a clock not measured in this run", dict(same(100, 95, 105), version=6, clock=3480.0),
     dict(same(200, 190, 210), version=6, clock=None), "2.000", "1.863..2.147", "faster"),
    ("format 6: every CPU in both", dict(same(100, 99.9, 100.1), version=6, cluster=None),
     dict(same(95, 94.9, 95.1), version=6, cluster=None), "0.950", "0.949..0.951", "slower"),
    # A file without clusters (before format 6) is not compared on them.
    ("format 5 baseline, format 6 run", dict(same(100, 95, 105), version=5), dict(same(200, 190, 210), version=6),
     "2.000", "1.863..2.147", "faster"),
    ("format 6 baseline, format 4 run", dict(same(100, 95, 105), version=6, cluster=LITTLE),
     same(50, 45, 55), "0.500", "0.445..0.557", "slower"),
    # Files of format 2 still compare, with the 3 % margin and no workers.
    ("format 2: twice as fast", dict(same(100, 95, 105), version=2), dict(same(200, 190, 210), version=2), "2.000",
     "1.863..2.147", "faster"),
    ("format 2: 2 % faster, narrow intervals", dict(same(100, 99.9, 100.1), version=2),
     dict(same(102, 101.9, 102.1), version=2), "1.020", "1.019..1.021", "within noise"),
    ("format 2 baseline, format 4 run", dict(same(100, 99.9, 100.1), version=2), same(95, 94.9, 95.1), "0.950",
     "0.949..0.951", "slower"),
    ("format 2: runs all alike", dict(same(100, 100, 100), version=2), dict(same(120, 115, 125), version=2),
     "1.200", "1.150..1.250", "faster"),
]

# The pairs whose calibration loops or clocks say the machine was in another state: the table says
# so above its rows ("UNSURE: ...: no verdicts"), the report among its notes ("..., no
# verdicts"), whatever the test's verdict.
SENTINELS_APART = "the calibration loop took %sx the baseline's"
CLOCKS_APART = "the machines ran at different clocks (%s)"
APART = {"calibration loop 12 % slower": SENTINELS_APART % "1.12", "calibration loop 12 % faster": SENTINELS_APART % "0.89",
         "unsettled, calibration loops apart": SENTINELS_APART % "1.25",
         "calibration loops apart, no interval": SENTINELS_APART % "2.00",
         "clocks 7.8 % apart": CLOCKS_APART % "3.48 and 3.21 GHz, 7.8 %",
         "clocks 7.8 % apart, the other faster": CLOCKS_APART % "3.21 and 3.48 GHz, 7.8 %",
         "clocks apart across 1 GHz": CLOCKS_APART % "816 MHz and 1.20 GHz, 32.0 %",
         "clocks apart below 1 GHz": CLOCKS_APART % "816 and 600 MHz, 26.5 %",
         "clocks apart, one of them 1.00 GHz": CLOCKS_APART % "1.00 GHz and 950 MHz, 5.0 %",
         "clocks apart, disturbed": CLOCKS_APART % "3.48 and 3.21 GHz, 7.8 %",
         "clocks apart, no interval": CLOCKS_APART % "3.48 and 3.21 GHz, 7.8 %",
         "clocks apart, within the workers' spread": CLOCKS_APART % "3.48 and 3.21 GHz, 7.8 %"}

# (what, the baseline's and the other run's cluster as results() takes it, the two as both name
# them): runs pinned to clusters of another core kind, other CPUs or another clock range, or one
# pinned and one on every CPU, are not comparable.
CLUSTER_CASES = [
    ("another core kind", {}, dict(cluster=LITTLE), ("CPUs 4-7, Cortex-A76, 408-2400 MHz",
                                                     "CPUs 0-3, Cortex-A55, 408-1800 MHz")),
    ("the same kind on other CPUs", dict(cluster=(0, [4, 5], "Cortex-A76", 408000, 2400000), clusters=[
        "CPUs 4-5, Cortex-A76, 408-2400 MHz"]), {}, ("CPUs 4-5, Cortex-A76, 408-2400 MHz",
                                                    "CPUs 4-7, Cortex-A76, 408-2400 MHz")),
    ("another clock range", {}, dict(cluster=(1, [4, 5, 6, 7], "Cortex-A76", 408000, 2208000), clusters=[
        CLUSTERS[0], "CPUs 4-7, Cortex-A76, 408-2208 MHz"]), ("CPUs 4-7, Cortex-A76, 408-2400 MHz",
                                                             "CPUs 4-7, Cortex-A76, 408-2208 MHz")),
    ("every CPU against one cluster", dict(cluster=None), {}, ("every CPU (not pinned)",
                                                               "CPUs 4-7, Cortex-A76, 408-2400 MHz")),
    # A hostile file's index beyond its clusters: named by its number.
    ("an index beyond the clusters", {}, dict(cluster=(5, [0, 1, 2, 3], "Cortex-A55", 408000, 1800000)),
     ("CPUs 4-7, Cortex-A76, 408-2400 MHz", "cluster 5 of 2")),
]

# compare's row of the test: index, name, the two figures, the ratio, the interval right-aligned in
# 17 columns (blank without one), then the verdict.
ROW = re.compile(r"^1 Plasma +(\S+) +(\S+) +(\S+) (.{17})  (.*)$")


class VerdictTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def write(self, base, other):
        paths = []
        for name, doc in (("base.json", base), ("other.json", other)):
            paths.append(os.path.join(self.work, name))
            with open(paths[-1], "w") as f:
                json.dump(doc, f)
        return paths

    def compare(self, base, other):
        return subprocess.run([CLI, "compare"] + self.write(base, other), capture_output=True, text=True,
                              timeout=120)

    @staticmethod
    def made(label, figures):
        figures = dict(figures)
        return results(label, figures.pop("fps"), figures.pop("low"), figures.pop("high"), **figures)

    def compared(self, paths, flagged, apart):
        """compare's (base fps, other fps, ratio, interval, verdict) for the pair of files; 'apart'
        the machine's state that the table names above its rows, or None."""
        result = subprocess.run([CLI, "compare"] + paths, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [ROW.match(line) for line in result.stdout.splitlines() if line.startswith("1 Plasma")]
        self.assertEqual(len(rows), 1, result.stdout)
        self.assertIsNotNone(rows[0], result.stdout)
        # The table says above its rows why verdicts are withheld.
        self.assertEqual("FLAGGED: 1 test disturbed or unsettled in this run" in result.stdout, flagged,
                         result.stdout)
        unsure = [line for line in result.stdout.splitlines() if line.startswith("UNSURE")]
        if apart is None:
            self.assertEqual(unsure, [], result.stdout)
        elif apart.startswith("the calibration loop"):
            self.assertEqual(len(unsure), 1, result.stdout)
            self.assertRegex(unsure[0], r"^UNSURE: the machine was in another state \(calibration loop [0-9.]+ ms, "
                                        r"baseline [0-9.]+ ms\): no verdicts$")
        else:
            self.assertEqual(unsure, ["UNSURE: %s: no verdicts" % apart], result.stdout)
        base, other, ratio, interval, verdict = rows[0].groups()
        return base, other, ratio, interval.strip(), verdict

    def reported(self, paths, apart):
        """The report's (base fps, other fps, ratio, interval, verdict), as its tables hold them
        and its page prints them, for the pair of files."""
        runs = [report_results.read_results(p) for p in paths]
        built = report_tables.build(runs, runs[0])
        self.assertEqual([w for w in built["warnings"] if w["excluded"]], [])
        rows = [r for r in built["tests"] if not r["baseline"]]
        self.assertEqual(len(rows), 1, built["tests"])
        r = rows[0]
        notes = next(c["notes"] for c in built["conditions"] if not c["baseline"])
        self.assertEqual([n for n in notes if "no verdicts" in n], [] if apart is None else [apart + ", no verdicts"],
                         notes)
        interval = "" if r["ratio_low"] is None else "%.3f..%.3f" % (r["ratio_low"], r["ratio_high"])
        return "%.1f" % runs[0].tests[0].fps, "%.1f" % r["fps"], "%.3f" % r["ratio"], interval, r["verdict"]

    def test_compare_and_the_report_give_each_pair_the_same_verdict(self):
        self.assertGreaterEqual(len(CASES), 20)
        self.assertLessEqual(set(APART), {case[0] for case in CASES})
        for what, base, other, ratio, interval, verdict in CASES:
            with self.subTest(what):
                paths = self.write(self.made("base", base), self.made("other", other))
                expected = ("%.1f" % base["fps"], "%.1f" % other["fps"], ratio, interval, verdict)
                flagged = bool(other.get("disturbed") or other.get("unsettled"))
                apart = APART.get(what)
                both = {"compare": self.compared(paths, flagged, apart), "report": self.reported(paths, apart)}
                self.assertEqual(both, {"compare": expected, "report": expected})

    def mean_lines(self, paths):
        """compare's words beside its geometric mean, and the report's beside the device's mean
        (its overall table and its first line), for the files, the first the baseline."""
        result = subprocess.run([CLI, "compare"] + paths, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [line for line in result.stdout.splitlines() if line.startswith("geometric mean")]
        self.assertEqual(len(lines), 1, result.stdout)
        said = re.match(r"^geometric mean +[0-9.]+(?:  (.*))?$", lines[0])
        self.assertIsNotNone(said, lines[0])
        runs = [report_results.read_results(p) for p in paths]
        report_results.unique_labels(runs)
        built = report_tables.build(runs, runs[0])
        row = next(r for r in built["overall"] if not r["baseline"])
        return said.group(1) or "", row["unsure"]

    def test_the_geometric_mean_is_unsure_in_the_same_words_when_a_verdict_under_it_is(self):
        # One test: the mean is unsure exactly when the test's verdict is, for the same reason.
        for what, base, other, ratio, interval, verdict in CASES:
            with self.subTest(what):
                paths = self.write(self.made("base", base), self.made("other", other))
                expected = verdict + " in 1 of 1 tests" if verdict.startswith("unsure: ") else ""
                self.assertEqual(self.mean_lines(paths), (expected, expected))
        # Real runs: a quiet one and one time-sliced in every test, each the baseline in turn.
        fixtures = os.path.join(REPORT, "tests", "fixtures", "latest")
        quiet, sliced = os.path.join(fixtures, "quiet.json"), os.path.join(fixtures, "time-sliced.json")
        for paths, expected in (([quiet, sliced], "unsure: disturbed in this run (time-sliced) in 7 of 7 tests"),
                                ([sliced, quiet], "unsure: disturbed in the baseline (time-sliced) in 7 of 7 tests")):
            with self.subTest(os.path.basename(paths[1])):
                self.assertEqual(self.mean_lines(paths), (expected, expected))
        # Tests unsure for different reasons, and a mean over some of the tests only: each reason
        # once, in the order of the tests, with how many of the tests under the mean it holds.
        with open(quiet) as f:
            base = json.load(f)
        doc = json.loads(json.dumps(base))
        doc["tests"][1].update(unsettled=True)
        doc["tests"][4].update(disturbed=True, causes=["clock drop"])
        doc["tests"][5].update(unsettled=True)
        del doc["tests"][6]
        paths = self.write(base, doc)
        compare_said, report_said = self.mean_lines(paths)
        self.assertEqual(compare_said, "over 6 of 7 tests; unsure: unsettled in this run in 2 of 6 tests; disturbed "
                                       "in this run (clock drop) in 1 of 6 tests")
        self.assertEqual(report_said, "unsure: unsettled in this run in 2 of 6 tests; disturbed in this run (clock "
                                      "drop) in 1 of 6 tests")

    def test_runs_on_other_clusters_are_not_compared_unless_forced(self):
        for what, base, other, difference in CLUSTER_CASES:
            with self.subTest(what):
                paths = self.write(results("base", 100, 95, 105, version=6, **base),
                                   results("other", 200, 190, 210, version=6, **other))
                result = subprocess.run([CLI, "compare"] + paths, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                said = "%s and %s differ in the cluster (%s; %s)" % (paths[0], paths[1], *difference)
                self.assertEqual(result.stderr, "%s compare: %s: %s skipped\n%s: 1 of 1 files was not "
                                 "comparable with the baseline and was skipped; --force compares them anyway\n"
                                 % (os.path.basename(CLI), said, paths[1], os.path.basename(CLI)))
                self.assertIn("SKIPPED: not comparable with the baseline: " + said, result.stdout)
                self.assertNotIn("1 Plasma", result.stdout)
                forced = subprocess.run([CLI, "compare", "--force"] + paths, capture_output=True, text=True,
                                        timeout=120)
                self.assertEqual(forced.returncode, 0, forced.stderr)
                self.assertIn("FORCED: not comparable with the baseline: " + said, forced.stdout)
                self.assertIn("  faster (forced)", forced.stdout)
                # The report names the difference among the others and keeps the run out.
                runs = [report_results.read_results(p) for p in paths]
                report_results.unique_labels(runs)
                built = report_tables.build(runs, runs[0])
                self.assertEqual([(w["label"], w["excluded"], w["reasons"]) for w in built["warnings"]],
                                 [("other", True, ["the cluster (%s in the baseline, %s here)" % difference])])
                self.assertEqual(built["compared"], runs[:1])

    def test_a_format_2_file_without_its_fields_is_refused(self):
        old = results("old", 100, 95, 105, version=2)
        del old["tests"][0]["noisy"]
        result = self.compare(results("base", 100, 95, 105), old)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("other.json: field \"tests[0].noisy\" is missing", result.stderr)


def rules_table(change):
    """The table of formats/verdict_rules.json as text, changed by 'change' (a function of the
    parsed table, returning what to write, or None for no file at all)."""
    with open(os.path.join(ROOT, "formats", "verdict_rules.json")) as f:
        table = change(json.load(f))
    return table if table is None or isinstance(table, str) else json.dumps(table)


def _set(path, value):
    def change(table):
        target = table
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
        return table
    return change


def _drop(path):
    def change(table):
        target = table
        for key in path[:-1]:
            target = target[key]
        del target[path[-1]]
        return table
    return change


# (what, change to the table, what both readers say of it after the file's name)
BAD_TABLES = [
    ("missing", lambda table: None, "table of verdict rules"),
    ("not JSON", lambda table: '{"rules": {', "not a table of verdict rules"),
    ("no rules", lambda table: {"comment": "x"}, "not a table of verdict rules"),
    ("rules not an object", lambda table: {"rules": [1]}, "not a table of verdict rules"),
    ("a rule missing", _drop(["rules", "sentinel_apart"]), "rules.sentinel_apart.value is missing"),
    ("a value missing", _drop(["rules", "same_machine_spread", "value"]), "rules.same_machine_spread.value is missing"),
    ("a value of text", _set(["rules", "same_machine_spread", "value"], "0.03"),
     "rules.same_machine_spread.value should be a number from 0 to 0.99"),
    ("a value of true", _set(["rules", "same_machine_spread", "value"], True),
     "rules.same_machine_spread.value should be a number from 0 to 0.99"),
    ("a margin below 0", _set(["rules", "same_machine_spread", "value"], -0.03),
     "rules.same_machine_spread.value should be a number from 0 to 0.99"),
    ("calibration loops apart below 1", _set(["rules", "sentinel_apart", "value"], 0.9),
     "rules.sentinel_apart.value should be a number from 1 to 100"),
    ("a description missing", _drop(["rules", "sentinel_apart", "description"]),
     "rules.sentinel_apart.description should be text"),
]


class RulesTableTest(unittest.TestCase):
    """Both readers of the rules' table: the CMake script that makes compare's header of it, and
    the report at import. Each refuses a table missing or malformed, naming it and the fault."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        # A copy of the report beside a table of its own, where it looks for it.
        shutil.copytree(REPORT, os.path.join(self.work, "programs", "report"),
                        ignore=shutil.ignore_patterns("tests", "__pycache__"))
        os.mkdir(os.path.join(self.work, "formats"))
        # The report reads the results format's tables from there too: the ones kept as they are.
        for table in ("results_fields.tsv", "results_files.json", "stress_fields.tsv"):
            shutil.copy(os.path.join(ROOT, "formats", table), os.path.join(self.work, "formats"))
        self.table = os.path.join(self.work, "formats", "verdict_rules.json")
        with open(os.path.join(self.work, "run.json"), "w") as f:
            json.dump(results("base", 100, 95, 105), f)

    def readers(self, text):
        """What the CMake script and the report say of a table of this text (None: no file)."""
        if text is not None:
            with open(self.table, "w") as f:
                f.write(text)
        header = os.path.join(self.work, "verdict_rules.h")
        cmake = subprocess.run([shutil.which("cmake"), "-DVERDICT_RULES_IN=" + self.table,
                                "-DVERDICT_RULES_OUT=" + header, "-P",
                                os.path.join(ROOT, "formats", "verdict_rules.cmake")],
                               capture_output=True, text=True, timeout=120)
        report = subprocess.run(["/usr/bin/python3", os.path.join(self.work, "programs", "report", "report.py"),
                                 os.path.join(self.work, "run.json"), "-o", os.path.join(self.work, "out.html")],
                                capture_output=True, text=True, timeout=300)
        return cmake, report, header

    @unittest.skipUnless(shutil.which("cmake"), "no cmake")
    def test_a_bad_table_is_refused_by_both(self):
        for what, change, message in BAD_TABLES:
            with self.subTest(what):
                cmake, report, header = self.readers(rules_table(change))
                for name, result in (("cmake", cmake), ("report", report)):
                    said = " ".join(result.stderr.split())
                    self.assertNotEqual(result.returncode, 0, name)
                    self.assertIn(self.table + ": ", said.replace("CMake Error at", ""), name)
                    self.assertIn(message, said, name)
                    self.assertNotIn("Traceback", said, name)
                self.assertEqual(report.returncode, 1, report.stderr)
                self.assertFalse(os.path.exists(header), "a header from a bad table")

    @unittest.skipUnless(shutil.which("cmake"), "no cmake")
    def test_the_table_gives_both_the_same_values(self):
        with open(os.path.join(ROOT, "formats", "verdict_rules.json")) as f:
            table = json.load(f)
        cmake, report, header = self.readers(json.dumps(table))
        self.assertEqual((cmake.returncode, report.returncode), (0, 0), cmake.stderr + report.stderr)
        with open(header) as f:
            values = dict(re.findall(r"constexpr double VERDICT_(\w+) = (\S+);", f.read()))
        self.assertEqual({k: float(v) for k, v in values.items()},
                         {k.upper(): v["value"] for k, v in table["rules"].items()})
        import comparison
        self.assertEqual((comparison.SAME_MACHINE_SPREAD, comparison.SENTINEL_APART),
                         (table["rules"]["same_machine_spread"]["value"], table["rules"]["sentinel_apart"]["value"]))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
