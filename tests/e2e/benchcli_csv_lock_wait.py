#!/usr/bin/python3
"""A run appending to a CSV file waits for another program that holds the lock on the file's
folder (flock on the folder, as the command takes it) for seconds, and appends its rows once the
lock is let go: whether the lock is held from before the run starts (its check that the file can
be appended to) or taken while the run times its test (the append itself).
Usage: benchcli_csv_lock_wait.py BENCHCLI DATA_DIR
"""

import csv
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
NAME = os.path.basename(CLI)
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 120
# Far longer than an append takes, far shorter than the command waits for the lock.
HOLD_SECONDS = 8


def run_arguments(table, label, *more):
    return [CLI, "run", "--data", DATA, "--tests", "0", "--frames", "1", "--workers", "1", "--max-workers", "1",
            "--csv", table, "--label", label] + list(more)


class CsvLockWaitTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.folder = os.path.join(self.work, "tables")
        os.mkdir(self.folder)
        self.table = os.path.join(self.folder, "all.csv")
        first = subprocess.run(run_arguments(self.table, "first", "--min-seconds", "0"), capture_output=True,
                               text=True, timeout=WAIT, cwd=self.work)
        self.assertEqual(first.returncode, 0, first.stderr)

    def hold_lock(self):
        fd = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return fd

    def wait_for(self, err, text):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            err.seek(0)
            if text in err.read():
                return
            time.sleep(0.05)
        self.fail("no %r in %r" % (text, err.read()))

    def check_appended_after(self, process, err, fd):
        time.sleep(HOLD_SECONDS)
        err.seek(0)
        self.assertIsNone(process.poll(), "the command did not wait for the lock: " + err.read())
        fcntl.flock(fd, fcntl.LOCK_UN)
        process.wait(timeout=WAIT)
        err.seek(0)
        self.assertEqual(process.returncode, 0, err.read())
        with open(self.table, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([(r["label"], r["test_index"]) for r in rows], [("first", "0"), ("waited", "0")])
        self.assertEqual([n for n in os.listdir(self.folder) if n != "all.csv"], [])

    def start(self, *more):
        err = open(os.path.join(self.work, "err.txt"), "w+")
        self.addCleanup(err.close)
        process = subprocess.Popen(run_arguments(self.table, "waited", *more), stdout=subprocess.DEVNULL, stderr=err,
                                   cwd=self.work)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, err

    def test_the_lock_held_from_before_the_run(self):
        fd = self.hold_lock()
        process, err = self.start("--min-seconds", "0")
        self.check_appended_after(process, err, fd)

    def test_the_lock_taken_while_the_run_times_its_test(self):
        # Two passes of a second each: the lock is taken after the first, before the append.
        process, err = self.start("--min-seconds", "1", "--repeat", "2")
        self.wait_for(err, "%s: pass 1 of 2: 0 " % NAME)
        fd = self.hold_lock()
        self.check_appended_after(process, err, fd)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
