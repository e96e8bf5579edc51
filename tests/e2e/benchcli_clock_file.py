#!/usr/bin/python3
"""The kept clock file with what a run must not trust or lose: a best too high to be written
back as it was read, one too low, bests higher than any core runs, a file grown past the size it
is kept within, and a bad line among good ones. The next run keeps every good line (as they
were, the newest within the size), warns once, naming what it left out, writes only what the
next run reads without a word, and never marks a run "slow machine" from a best it refused. Only
the marks are checked, never a speed: the planted bests are far from any run.
Usage: benchcli_clock_file.py BENCHCLI DATA_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# The kernel's CPU lists, written as the device trees' maker writes them.
sys.dont_write_bytecode = True  # nothing written beside the trees
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device_trees"))
from make_tree import cpu_list  # noqa: E402

WAIT = 120
HEADER = "bench565-clock 1"
KEPT_LIMIT = 64 * 1024
# The clocks a measurement can give, as the command has them (measure/run_sample.h).
LEAST_MHZ, MOST_MHZ = 1, 20000


def padded(i):
    """A good line of another machine, some 120 bytes."""
    return "2.%03d machine %04d | Cortex-A76 CPUs 4-7 | GNU 12 | -O2 %s" % (i % 1000, i, "p" * 61)


class ClockFileTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        os.environ["XDG_STATE_HOME"] = os.path.join(self.work, "state")
        self.kept = os.path.join(self.work, "state", "bench565", "clock")
        first = self.run_once()
        cluster = "%s CPUs %s" % (first["cluster"]["core_kind"], cpu_list(first["cluster"]["cpus"]))
        self.key = " | ".join((first["machine"]["cpu"], cluster, first["build"]["compiler"], first["build"]["flags"]))

    def run_once(self):
        """One short run: its results, with its clock file's warnings in "warnings"."""
        out = os.path.join(self.work, "r.json")
        result = subprocess.run([CLI, "run", "--data", DATA, "--tests", "0", "--workers", "1", "--max-workers", "1",
                                 "--min-seconds", "0", "--frames", "10", "--json", out], capture_output=True, text=True,
                                timeout=WAIT, cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            results = json.load(f)
        results["warnings"] = [line for line in result.stderr.splitlines() if "clock file" in line]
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
        # What the command reads back without a word: every clock in its range, a line a machine.
        for line in lines:
            clocks, key = line.split(" ", 1)
            self.assertTrue(all(LEAST_MHZ <= float(c) <= MOST_MHZ for c in clocks.split(",")), line)
        self.assertEqual(len({line.split(" ", 1)[1] for line in lines}), len(lines), lines)
        return lines

    def test_each_hostile_file(self):
        over = [padded(i) for i in range(600)]  # about 72 KiB
        under = [padded(i) for i in range(555)]  # a little under 64 KiB: this run's line passes it
        # name, the lines planted ({key}: this machine and build), the warning's parts (none: no
        # warning), the usual best read (None: none), the other machines' lines kept as they were
        # (None: the newest that fit, some dropped)
        cases = [
            ("a huge best", ["1e300 other A", "2.500 other B", "1e300,1.000 {key}"],
             ["1e300 MHz on line 2 is not used: faster than any core runs (20000 MHz at the most)",
              "1e300 MHz on line 4 is not used"], 1.0, ["2.500 other B"]),
            ("a best as high as can be", ["19999.999 other A", "20000.000 {key}"], None, 20000.0,
             ["19999.999 other A"]),
            ("a tiny best", ["1e-300 other A", "1.000 other B", "0.9995 {key}"],
             ["1e-300 MHz on line 2 is not used: not a clock from 1 to 20000 MHz",
              "0.9995 MHz on line 4 is not used"], None, ["1.000 other B"]),
            ("ten impossible bests", ["2.500 other", ",".join(["30000"] * 10) + " {key}"],
             ["30000 MHz on line 3 is not used: faster than any core runs", "; and 7 more"], None,
             ["2.500 other"]),
            ("a file over the size it is kept within", over[:300] + ["1.000 {key}"] + over[300:],
             ["it is larger than 64 KiB: its oldest lines are dropped"], 1.0, None),
            ("a file this run takes past that size", under, None, None, None),
            ("a bad line among good ones", ["2.500 A", "garbage", "2.600 B", "1.000 {key}", "3.0,zz C",
                                            "2.700 B"],
             ["line 3 is dropped: not a list of clocks in MHz and a machine",
              "line 6 is dropped: not a list of clocks in MHz and a machine",
              "line 7 is dropped: its machine, cluster and build are on an earlier line"], 1.0,
             ["2.500 A", "2.600 B"]),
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
                    self.assertIn("warning: the clock file %s: " % self.kept, results["warnings"][0])
                self.assertEqual(results["clock"]["reference_mhz"], usual)
                # A best kept, even the highest a core can be measured at, is used; a refused one
                # never.
                for test in results["tests"]:
                    self.assertEqual("slow machine" in test["causes"], usual is not None and usual >= 20000, name)
                now = self.kept_lines()
                best = "%.3f" % results["clock"]["best_mhz"]
                # This run's line last, with its best added to the ones read.
                clocks, key = now[-1].split(" ", 1)
                self.assertEqual((key, clocks.split(",")[-1]), (self.key, best))
                planted = [line.split(" ", 1)[0] for line in lines if line.endswith(" {key}")]
                if usual is not None:
                    self.assertEqual(clocks, "%.3f,%s" % (usual, best))
                else:
                    self.assertEqual(clocks, best, planted)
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
                self.assertIsNotNone(again["clock"]["reference_mhz"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
