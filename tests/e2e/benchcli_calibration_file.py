#!/usr/bin/python3
"""The kept calibration file with what a run must not trust or lose: a best too small to be
written back as it was read, one too large, bests faster than the calibration loop can run, a
file grown past the size it is kept within, and a bad line among good ones. The next run keeps
every good line (as they were, the newest within the size), warns once, naming what it left out,
writes only what the next run reads without a word, and never marks a run "slow machine" from a
best it refused. Only the marks are checked, never a speed: the planted bests are far from any run.
Usage: benchcli_calibration_file.py BENCHCLI DATA_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WAIT = 120
HEADER = "bench565-calibration 1"
KEPT_LIMIT = 64 * 1024
# The least the calibration loop can take, as the command has it (files/calibration_file.cpp), and the most.
FASTEST_MS, SLOWEST_MS = 0.05, 1e6


def padded(i):
    """A good line of another machine, some 120 bytes."""
    return "2.%06d machine %04d | GNU 12 | -O2 %s" % (i, i, "p" * 80)


class CalibrationFileTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        os.environ["XDG_STATE_HOME"] = os.path.join(self.work, "state")
        self.kept = os.path.join(self.work, "state", "bench565", "calibration")
        first = self.run_once()
        self.key = " | ".join((first["machine"]["cpu"], first["build"]["compiler"], first["build"]["flags"]))

    def run_once(self):
        """One short run: its results, with its calibration warnings in "warnings"."""
        out = os.path.join(self.work, "r.json")
        result = subprocess.run([CLI, "run", "--data", DATA, "--tests", "0", "--workers", "1", "--max-workers", "1",
                                 "--min-seconds", "0", "--frames", "10", "--json", out], capture_output=True, text=True,
                                timeout=WAIT, cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            results = json.load(f)
        results["warnings"] = [line for line in result.stderr.splitlines() if "calibration file" in line]
        return results

    def plant(self, lines):
        with open(self.kept, "w") as f:
            f.write("".join(HEADER + "\n" if line is None else line.replace("{key}", self.key) + "\n"
                            for line in [None] + lines))

    def kept_lines(self):
        with open(self.kept) as f:
            text = f.read()
        self.assertTrue(text.startswith(HEADER + "\n") and text.endswith("\n"), text[:200])
        self.assertLessEqual(len(text.encode()), KEPT_LIMIT)
        lines = text.split("\n")[1:-1]
        # What the command reads back without a word: every time in its range, a line a machine.
        for line in lines:
            times, key = line.split(" ", 1)
            self.assertTrue(all(FASTEST_MS <= float(t) <= SLOWEST_MS for t in times.split(",")), line)
        self.assertEqual(len({line.split(" ", 1)[1] for line in lines}), len(lines), lines)
        return lines

    def test_each_hostile_file(self):
        over = [padded(i) for i in range(600)]  # about 72 KiB
        under = [padded(i) for i in range(555)]  # a little under 64 KiB: this run's line passes it
        # name, the lines planted ({key}: this machine and build), the warning's parts (none: no
        # warning), the usual best read (None: none), the other machines' lines kept as they were
        # (None: the newest that fit, some dropped)
        cases = [
            ("a tiny best", ["1e-300 other A", "2.500000 other B", "1e-300,1000.000000 {key}"],
             ["1e-300 ms on line 2 is not used: faster than the calibration loop can run (0.05 ms at the least)",
              "1e-300 ms on line 4 is not used"], 1000.0, ["2.500000 other B"]),
            ("a tiny best that can be", ["0.050001 other A", "0.050000 {key}"], None, 0.05, ["0.050001 other A"]),
            ("a huge best", ["1e300 other A", "999999.000000 other B", "1000000.5 {key}"],
             ["1e300 ms on line 2 is not used: not a time from 0.05 to 1000000 ms",
              "1000000.5 ms on line 4 is not used"], None, ["999999.000000 other B"]),
            ("ten impossible bests", ["2.500000 other", ",".join(["0.000001"] * 10) + " {key}"],
             ["0.000001 ms on line 3 is not used: faster than the calibration loop can run", "; and 7 more"], None,
             ["2.500000 other"]),
            ("a file over the size it is kept within", over[:300] + ["1000.000000 {key}"] + over[300:],
             ["it is larger than 64 KiB: its oldest lines are dropped"], 1000.0, None),
            ("a file this run takes past that size", under, None, None, None),
            ("a bad line among good ones", ["2.500000 A", "garbage", "2.600000 B", "1000.000000 {key}", "3.0,zz C",
                                            "2.700000 B"],
             ["line 3 is dropped: not a list of times in ms and a machine",
              "line 6 is dropped: not a list of times in ms and a machine",
              "line 7 is dropped: its machine and build are on an earlier line"], 1000.0,
             ["2.500000 A", "2.600000 B"]),
        ]
        for name, lines, warned, usual, others in cases:
            with self.subTest(name):
                self.plant(lines)
                self.assertLessEqual(os.path.getsize(self.kept), KEPT_LIMIT if "past" in name else 1 << 20)
                results = self.run_once()
                if warned is None:
                    self.assertEqual(results["warnings"], [])
                else:
                    self.assertEqual(len(results["warnings"]), 1, results["warnings"])
                    for part in warned:
                        self.assertIn(part, results["warnings"][0])
                    self.assertIn("warning: the calibration file %s: " % self.kept, results["warnings"][0])
                self.assertEqual(results["sentinel_reference_ms"], usual)
                # A best kept, even the least the loop can take, is used; a refused one never.
                for test in results["tests"]:
                    self.assertEqual("slow machine" in test["causes"], usual == FASTEST_MS, name)
                now = self.kept_lines()
                best = "%.6f" % results["sentinel_best_ms"]
                # This run's line last, with its best added to the ones read.
                times, key = now[-1].split(" ", 1)
                self.assertEqual((key, times.split(",")[-1]), (self.key, best))
                planted_times = [line.split(" ", 1)[0] for line in lines if line.endswith(" {key}")]
                if usual is not None:
                    self.assertEqual(times, "%.6f,%s" % (usual, best))
                else:
                    self.assertEqual(times, best, planted_times)
                if others is not None:
                    self.assertEqual(now[:-1], others)
                else:
                    # The newest of the planted lines, as they were, as many as the size holds.
                    planted = [line for line in lines if not line.endswith(" {key}")]
                    kept = now[:-1]
                    self.assertLess(len(kept), len(planted))
                    self.assertEqual(kept, planted[len(planted) - len(kept):])
                    size = len(HEADER) + 1 + sum(len(line) + 1 for line in now)
                    self.assertGreater(size + len(planted[-len(kept) - 1]) + 1, KEPT_LIMIT)
                # Said once: the next run reads the file without a word, and uses this run's best.
                again = self.run_once()
                self.assertEqual(again["warnings"], [])
                self.assertIsNotNone(again["sentinel_reference_ms"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
