#!/usr/bin/python3
"""compare's verdicts from a table of hand-made results files: a device clearly faster or
slower, one within noise, and the edges where the ratio's interval just touches 1 or just
leaves it. The ratio's interval runs from the other's low end over the baseline's high end to
the other's high end over the baseline's low end (a low end below 0 counts as 0).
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


def results(label, fps, low, high, runs=3):
    """A results file of one test with these figures and 'runs' runs."""
    return {
        "format": "bench565-results", "format_version": 2, "profile": "handheld", "width": 320, "height": 240,
        "label": label, "mode": "headless", "machine": {"cpu": "cpu of " + label}, "build": {"version": "v1"},
        "sdl": {"compiled": "1.2.15", "linked": "1.2.15", "video_driver": None},
        "options": {"tests": [1], "frames": None, "scale": 1.0, "min_seconds": 0.5, "repeat": runs},
        "data_files": {"draculf.bin": "a" * 64, "bunnybig.3do": "b" * 64},
        "verification": {"result": "passed", "checkpoints_differing": 0}, "date": "2026-01-01T00:00:00Z",
        "complete": True,
        "tests": [{"index": 1, "name": "Plasma", "frames": 3000, "fps": fps, "fps_low95": low, "fps_high95": high,
                   "cv": 0.01, "runs_fps": [fps] * runs}],
    }


# (what, baseline fps, low, high, other fps, low, high, ratio, interval, verdict)
CASES = [
    ("twice as fast", 100, 95, 105, 200, 190, 210, "2.000", "1.810..2.211", "faster"),
    ("half as fast", 100, 95, 105, 50, 45, 55, "0.500", "0.429..0.579", "slower"),
    ("overlapping intervals", 100, 90, 110, 105, 95, 115, "1.050", "0.864..1.278", "within noise"),
    ("the same figures", 100, 90, 110, 100, 90, 110, "1.000", "0.818..1.222", "within noise"),
    ("low end touching 1", 100, 90, 100, 110, 100, 120, "1.100", "1.000..1.333", "within noise"),
    ("low end just above 1", 100, 90, 100, 110, 100.5, 120, "1.100", "1.005..1.333", "faster"),
    ("high end touching 1", 100, 100, 110, 90, 80, 100, "0.900", "0.727..1.000", "within noise"),
    ("high end just below 1", 100, 100, 110, 90, 80, 99.5, "0.900", "0.727..0.995", "slower"),
    ("other's low end below 0", 100, 90, 110, 10, -20, 40, "0.100", "0.000..0.444", "slower"),
    ("baseline's low end below 0", 100, -5, 205, 300, 290, 310, "3.000", "1.415..inf", "faster"),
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

    def test_each_pair_gets_its_ratio_interval_and_verdict(self):
        for what, bf, bl, bh, of, ol, oh, ratio, interval, verdict in CASES:
            with self.subTest(what):
                result = self.compare(results("base", bf, bl, bh), results("other", of, ol, oh))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = [line for line in result.stdout.splitlines() if line.startswith("1 Plasma")]
                self.assertEqual(len(rows), 1, result.stdout)
                self.assertRegex(rows[0], r"^1 Plasma +%s +%s +%s +%s  %s$" % (
                    re.escape("%.1f" % bf), re.escape("%.1f" % of), re.escape(ratio), re.escape(interval),
                    re.escape(verdict)))

    def test_a_test_of_one_run_gets_no_verdict(self):
        for runs in ((1, 3), (3, 1)):
            with self.subTest(runs=runs):
                result = self.compare(results("base", 100, 100, 100, runs[0]), results("other", 300, 300, 300, runs[1]))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, r"\n1 Plasma +100\.0 +300\.0 +3\.000 +no interval \(one run\)\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
