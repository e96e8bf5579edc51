#!/usr/bin/python3
"""compare's verdicts from a table of hand-made results files, of format 4 as the companion
writes them now (and one pair of format 2, as older runs wrote them): a device clearly faster
or slower, one within noise, the edges of the margin, and tests that get no verdict.

The ratio's interval runs from the other's low end over the baseline's high end to the
other's high end over the baseline's low end, their relative widths (as logarithms) added in
quadrature; a low end at or below 0 counts as no bound (0 for the ratio's low end, inf for its
high end). The verdict is faster or slower only when that interval lies wholly beyond 1 + M or
below 1 / (1 + M), M being the largest of 3 % and each run's spread between the workers that
counted ((highest - lowest) / lowest); else within noise. A test disturbed or unsettled in
either file, or two files of one CPU model whose calibration loops took more than 10 % apart,
get "unsure: ..." instead. The figures of each file are chosen for the rule, not measured.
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

# Six workers within 1 % of each other: a spread below the 3 % margin.
QUIET_WORKERS = (0.995, 1.0, 1.0, 1.005, 1.0, 1.0)


def results(label, fps, low, high, workers=None, used=None, repeat=2, disturbed=False, causes=(), unsettled=False,
            sentinel=0.4, cpu="AMD EPYC", version=4):
    """A results file of one test, Plasma, with these figures: of format 4 with every field the
    companion writes, the workers' figures as given (by default six quiet ones around fps), or
    of format 2 with every field that had."""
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
                   sentinel_best_ms=sentinel, sentinel_reference_ms=None)
        counted = [w for w, u in zip(workers, used) if u]
        test.update(workers_fps=workers, workers_used=used,
                    halves_fps=[sum(counted[0::2]) / len(counted[0::2]),
                                sum(counted[1::2]) / len(counted[1::2]) if counted[1::2] else 0],
                    unsettled=unsettled, typical_fps=fps, typical_low95=low, typical_high95=high,
                    disturbed=disturbed, causes=list(causes),
                    disturbance={"cpu_share": 0.5 if "time-sliced" in causes else 0.99,
                                 "involuntary_switches_per_second": 2.0, "slow_frame_share": 0.0,
                                 "sentinel_slowdown": 1.3 if "slow core" in causes else 1.01,
                                 "runs_left_out": len(runs) if disturbed else 0, "cycles_per_frame": None,
                                 "khz_low": 3600000, "khz_high": 3600000, "temperature_c": 45.0,
                                 "throttle_events": 1 if "throttled" in causes else 0})
    doc["tests"] = [test]
    return doc


def same(fps, low, high):
    return {"fps": fps, "low": low, "high": high}


# (what, baseline, other, ratio, interval, verdict); a file's figures as fps, low, high and
# what else differs from results()'s defaults.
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
    # The edges of the 3 % margin: the baseline's interval has no width, so the ratio's low end
    # is the other's low end over 100, its high end 100 over the baseline's low end.
    ("low end just above 1 + 3 %", same(100, 100, 100), same(110, 103.1, 120), "1.100", "1.031..1.200", "faster"),
    ("low end just below 1 + 3 %", same(100, 100, 100), same(110, 102.9, 120), "1.100", "1.029..1.200",
     "within noise"),
    ("high end just below 1 / (1 + 3 %)", same(110, 103.1, 120), same(100, 100, 100), "0.909", "0.833..0.970",
     "slower"),
    ("high end just above 1 / (1 + 3 %)", same(110, 102.9, 120), same(100, 100, 100), "0.909", "0.833..0.972",
     "within noise"),
    # A spread between the workers wider than 3 % widens the margin to it: here 10 % in the
    # baseline (95 and 104.5 fps), 12 % in the other run (100 and 112 fps).
    ("beyond 3 %, within the baseline's 10 % spread", dict(same(100, 100, 100), workers=(95, 104.5)),
     same(110, 109.5, 111), "1.100", "1.095..1.110", "within noise"),
    ("beyond the baseline's 10 % spread", dict(same(100, 100, 100), workers=(95, 104.5)),
     same(111, 110.5, 112), "1.110", "1.105..1.120", "faster"),
    ("beyond the baseline's spread, within the other's 12 %", dict(same(100, 100, 100), workers=(95, 104.5)),
     dict(same(111, 110.5, 112), workers=(100, 112)), "1.110", "1.105..1.120", "within noise"),
    ("below the other's 10 % spread", same(111, 110.5, 112), dict(same(100, 100, 100), workers=(95, 104.5)),
     "0.901", "0.893..0.905", "slower"),
    ("within the other's 10 % spread", same(110, 109.5, 111), dict(same(100, 100, 100), workers=(95, 104.5)),
     "0.909", "0.901..0.913", "within noise"),
    # A worker that did not count (no undisturbed run) widens nothing.
    ("a worker left out", dict(same(100, 100, 100), workers=(95, 104.5, 150), used=(True, True, False)),
     same(111, 110.5, 112), "1.110", "1.105..1.120", "faster"),
    ("other's low end below 0", same(100, 90, 110), same(10, -20, 40), "0.100", "0.000..0.402", "slower"),
    ("baseline's low end below 0", same(100, -5, 205), same(300, 290, 310), "3.000", "1.462..inf", "faster"),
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
    # Calibration loops of one CPU model more than 10 % apart: the machine was in another state.
    ("calibration loop 12 % slower", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.448), "2.000",
     "1.863..2.147", "unsure: the calibration loop took 1.12x the baseline's"),
    ("calibration loop 12 % faster", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.4 / 1.12), "2.000",
     "1.863..2.147", "unsure: the calibration loop took 0.89x the baseline's"),
    ("calibration loop 8 % slower", same(100, 95, 105), dict(same(200, 190, 210), sentinel=0.432), "2.000",
     "1.863..2.147", "faster"),
    ("calibration loops apart on other CPUs", same(100, 95, 105),
     dict(same(200, 190, 210), sentinel=0.8, cpu="another CPU"), "2.000", "1.863..2.147", "faster"),
    # Files of format 2 still compare, with the 3 % margin and no workers.
    ("format 2: twice as fast", dict(same(100, 95, 105), version=2), dict(same(200, 190, 210), version=2), "2.000",
     "1.863..2.147", "faster"),
    ("format 2: 2 % faster, narrow intervals", dict(same(100, 99.9, 100.1), version=2),
     dict(same(102, 101.9, 102.1), version=2), "1.020", "1.019..1.021", "within noise"),
    ("format 2 baseline, format 4 run", dict(same(100, 99.9, 100.1), version=2), same(95, 94.9, 95.1), "0.950",
     "0.949..0.951", "slower"),
]


class CompareVerdictTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def compare(self, base, other):
        paths = []
        for name, doc in (("base.json", base), ("other.json", other)):
            paths.append(os.path.join(self.work, name))
            with open(paths[-1], "w") as f:
                json.dump(doc, f)
        return subprocess.run([CLI, "compare"] + paths, capture_output=True, text=True, timeout=120)

    @staticmethod
    def made(label, figures):
        figures = dict(figures)
        return results(label, figures.pop("fps"), figures.pop("low"), figures.pop("high"), **figures)

    def test_each_pair_gets_its_ratio_interval_and_verdict(self):
        for what, base, other, ratio, interval, verdict in CASES:
            with self.subTest(what):
                result = self.compare(self.made("base", base), self.made("other", other))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = [line for line in result.stdout.splitlines() if line.startswith("1 Plasma")]
                self.assertEqual(len(rows), 1, result.stdout)
                self.assertRegex(rows[0], r"^1 Plasma +%s +%s +%s +%s  %s$" % (
                    re.escape("%.1f" % base["fps"]), re.escape("%.1f" % other["fps"]), re.escape(ratio),
                    re.escape(interval), re.escape(verdict)))
                # The table says above its rows why verdicts are withheld.
                flagged = bool(other.get("disturbed") or other.get("unsettled"))
                self.assertEqual("FLAGGED: 1 test disturbed or unsettled in this run" in result.stdout, flagged,
                                 result.stdout)
                self.assertEqual("UNSURE: the machine was in another state" in result.stdout,
                                 "calibration loop" in verdict, result.stdout)

    def test_a_test_of_one_run_gets_no_verdict(self):
        # One worker's one run on either side: no interval, though the other side has one.
        pairs = ((results("base", 100, 100, 100, workers=[100], repeat=1), results("other", 300, 290, 310)),
                 (results("base", 100, 95, 105), results("other", 300, 300, 300, workers=[300], repeat=1)))
        for base, other in pairs:
            with self.subTest(base_runs=len(base["tests"][0]["runs_fps"])):
                result = self.compare(base, other)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, r"\n1 Plasma +100\.0 +300\.0 +3\.000 +no interval \(one run\)\n")

    def test_a_format_2_file_without_its_fields_is_refused(self):
        old = results("old", 100, 95, 105, version=2)
        del old["tests"][0]["noisy"]
        result = self.compare(results("base", 100, 95, 105), old)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("other.json: field \"tests[0].noisy\" is missing", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
