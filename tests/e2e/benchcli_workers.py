#!/usr/bin/python3
"""How many workers a run makes, as its results file records them (each test's "workers_fps",
one entry a worker that ran it, and "options"): --workers N runs N workers, more only where
--max-workers allows them; --max-workers alone caps the default too; a --max-workers below
--workers is wrong usage. The runs are of one test's single frame, --tolerance 100 where the
count must be exact (two halves of workers then always agree, so no extra worker is called).
Usage: benchcli_workers.py BENCHCLI DATA_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, DATA = sys.argv[1:3]
SHORT = ["--tests", "0", "--frames", "1", "--min-seconds", "0"]

# The options; the workers and max_workers the file records; the fewest and most workers that ran.
CASES = [
    (["--workers", "1"], 1, 1, 1, 1),
    (["--workers", "3"], 3, 3, 3, 3),
    (["--workers", "3", "--tolerance", "100"], 3, 3, 3, 3),
    (["--max-workers", "2"], 2, 2, 2, 2),
    (["--max-workers", "7", "--tolerance", "100"], 6, 7, 6, 6),
    (["--tolerance", "100"], 6, 8, 6, 6),
    ([], 6, 8, 6, 8),
    (["--workers", "2", "--max-workers", "4"], 2, 4, 2, 4),
]


class WorkersTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def test_the_workers_a_run_makes(self):
        for options, workers, most, low, high in CASES:
            with self.subTest(" ".join(options) or "default"):
                out = os.path.join(self.work, "run.json")
                result = subprocess.run([CLI, "run", "--data", DATA, "--json", out] + SHORT + options,
                                        capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out) as f:
                    doc = json.load(f)
                self.assertEqual((doc["options"]["workers"], doc["options"]["max_workers"]), (workers, most))
                ran = len(doc["tests"][0]["workers_fps"])
                self.assertTrue(low <= ran <= high, (ran, low, high))

    def test_max_workers_below_workers_is_refused(self):
        result = subprocess.run([CLI, "run", "--data", DATA, "--workers", "3", "--max-workers", "2"] + SHORT,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--max-workers cannot be below --workers", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
