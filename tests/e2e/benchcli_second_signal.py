#!/usr/bin/python3
"""A second stop signal while a run stops changes nothing: the first is the one the run ends
with (its status and message), and the finished test is still written, marked incomplete. The
worker is held stopped (SIGSTOP) while the command passes the first signal on to it and takes
the second, so that the second always comes before the worker has ended.
Usage: benchcli_second_signal.py BENCHCLI DATA_DIR
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
NAME = os.path.basename(CLI)
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 120


def status_fields(pid):
    with open("/proc/%d/status" % pid) as f:
        return dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)


def signal_pending(pid, sig):
    """Whether 'sig' is pending for the process: sent and not yet taken by its handler."""
    fields = status_fields(pid)
    return any(int(fields[k], 16) & (1 << (sig - 1)) for k in ("SigPnd", "ShdPnd"))


def stopped(pid):
    """Whether the process has stopped: SIGSTOP is taken when the process next runs, so a signal
    sent before then could still reach its handler first."""
    return status_fields(pid)["State"].startswith("T")


def wait_until(condition, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("waited in vain for " + what)


class SecondSignalTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def run_stopped_twice(self, first, second):
        out = os.path.join(self.work, "t.json")
        err = open(os.path.join(self.work, "err.txt"), "w+")
        self.addCleanup(err.close)
        process = subprocess.Popen([CLI, "run", "--data", DATA, "--tests", "0", "--workers", "1", "--max-workers", "1",
                                    "--repeat", "1000", "--min-seconds", "0.2", "--frames", "1", "--json", out],
                                   stdout=subprocess.DEVNULL, stderr=err, cwd=self.work)
        self.addCleanup(lambda: process.poll() is None and process.kill())

        def text():
            err.seek(0)
            return err.read()
        # Not on a terminal: a line once a pass has finished, so that there is a test to write.
        wait_until(lambda: "%s: pass 1 of 1000: 0 " % NAME in text(), "the first pass")
        with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as f:
            worker = int(f.read().split()[0])
        os.kill(worker, signal.SIGSTOP)
        wait_until(lambda: stopped(worker), "the worker to stop")
        self.addCleanup(lambda: os.kill(worker, signal.SIGCONT) if os.path.exists("/proc/%d" % worker) else None)
        process.send_signal(first)
        wait_until(lambda: signal_pending(worker, first), "the first signal passed on to the worker")
        process.send_signal(second)
        wait_until(lambda: not signal_pending(process.pid, second), "the command to take the second signal")
        os.kill(worker, signal.SIGCONT)
        process.wait(timeout=WAIT)
        return process.returncode, text(), out

    def test_the_first_signal_is_the_one_kept(self):
        for first, second in ((signal.SIGINT, signal.SIGTERM), (signal.SIGTERM, signal.SIGINT)):
            with self.subTest(first=first.name, second=second.name):
                status, text, out = self.run_stopped_twice(first, second)
                self.assertEqual(status, 128 + first, text)
                self.assertIn("%s: stopped by signal %d\n" % (NAME, first), text)
                self.assertNotIn("stopped by signal %d" % second, text)
                with open(out) as f:
                    doc = json.load(f)
                self.assertIs(doc["complete"], False)
                self.assertEqual([t["index"] for t in doc["tests"]], [0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
