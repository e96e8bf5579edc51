"""The report tool's outputs as a user keeps them: a rewritten page or CSV file keeps the mode of
the file it replaces and, as root, its owner and group, a new one gets the mode the umask gives;
and a signal at any moment, while the outputs are written included, leaves no temporary file:
SIGHUP, SIGINT and SIGTERM stop the command with one line and status 128 + the signal, the
outputs whole or not there. The writes are caught in the act: the output folder is watched and
the signal sent the moment a temporary file shows. Run with Debian's python3:
    /usr/bin/python3 programs/report/tests/test_report_writes.py
"""

import itertools
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
FIXTURES = os.path.join(HERE, "fixtures")
ROOT = os.geteuid() == 0
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 300
CSV_NAMES = ("r-devices.csv", "r-conditions.csv", "r-warnings.csv", "r-tests.csv", "r-overall.csv",
             "r-frame-times.csv")


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def command(*args):
    return [sys.executable, os.path.join(TOOL, "report.py")] + list(args)


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.out = os.path.join(self.work, "out")
        os.mkdir(self.out)
        self.page = os.path.join(self.out, "r.html")

    def leftovers(self):
        return [n for n in os.listdir(self.out) if n.endswith(".tmp")]

    def outputs(self):
        return [self.page] + [os.path.join(self.out, n) for n in CSV_NAMES]

    def check_whole(self, what):
        """Every output there is whole: the page to its end, each CSV file to its last line."""
        self.assertEqual(self.leftovers(), [], what)
        if os.path.exists(self.page):
            self.assertTrue(contents(self.page).rstrip().endswith(b"</html>"), what)
        for path in self.outputs()[1:]:
            if os.path.exists(path):
                self.assertTrue(contents(path).endswith(b"\n"), "%s: %s" % (what, path))


class ModeAndOwnerTest(Work):
    def test_a_rewritten_output_keeps_its_mode_and_owner(self):
        inputs = [os.path.join(FIXTURES, n) for n in ("handheld-quiet.json", "handheld-busy.json")]
        # The mode of every output before the command, and whether (as root) it belongs to
        # another user first; None: no file there.
        cases = [(0o600, False), (0o640, False), (0o444, False), (0o604, False), (0o660, True), (0o600, True),
                 (None, False)]
        for mode, other in cases:
            if other and not ROOT:
                continue
            with self.subTest(mode=mode and oct(mode), other_owner=other):
                for path in self.outputs():
                    if os.path.exists(path):
                        os.unlink(path)
                if mode is not None:
                    first = subprocess.run(command(*inputs, "-o", self.page, "--csv"), capture_output=True,
                                           text=True, timeout=WAIT)
                    self.assertEqual(first.returncode, 0, first.stderr)
                    for path in self.outputs():
                        os.chmod(path, mode)
                        if other:
                            os.chown(path, 4321, 5432)
                result = subprocess.run(command(*inputs, "-o", self.page, "--csv"), capture_output=True, text=True,
                                        timeout=WAIT, preexec_fn=lambda: os.umask(0o027))
                self.assertEqual(result.returncode, 0, result.stderr)
                for path in self.outputs():
                    s = os.lstat(path)
                    self.assertEqual(oct(s.st_mode & 0o7777), oct(0o640 if mode is None else mode), path)
                    self.assertEqual((s.st_uid, s.st_gid), (4321, 5432) if other else (os.geteuid(), os.getegid()),
                                     path)
                self.check_whole("mode %s" % mode)

    def test_a_link_at_the_name_is_replaced_and_its_target_kept(self):
        target = os.path.join(self.work, "target.html")
        with open(target, "w") as f:
            f.write("mine")
        os.chmod(target, 0o600)
        os.symlink(target, self.page)
        result = subprocess.run(command(os.path.join(FIXTURES, "handheld-quiet.json"), "-o", self.page),
                                capture_output=True, text=True, timeout=WAIT, preexec_fn=lambda: os.umask(0o022))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.islink(self.page))
        self.assertEqual(os.stat(self.page).st_mode & 0o7777, 0o644)
        self.assertEqual(contents(target), b"mine")
        self.assertEqual(os.stat(target).st_mode & 0o7777, 0o600)


class SignalTest(Work):
    def setUp(self):
        super().setUp()
        # Devices with long labels, shown whole in the tables: megabytes to write and sync.
        doc = json.loads(contents(os.path.join(FIXTURES, "handheld-quiet.json")))
        self.inputs = []
        for i in range(4):
            doc["label"] = "device %d " % i + "x" * (64 << 10)
            path = os.path.join(self.work, "d%d.json" % i)
            with open(path, "w") as f:
                json.dump(doc, f)
            self.inputs.append(path)

    def start(self, threaded=False):
        for path in self.outputs():
            if os.path.exists(path):
                os.unlink(path)
        args = command(*self.inputs, "-o", self.page, "--csv")
        if threaded:
            # The command with a thread of its own beside it, as a library may start one: a
            # signal sent to the process may be taken by that thread, which blocks none.
            args = [sys.executable, "-c", "import runpy, sys, threading, time; "
                    "threading.Thread(target=time.sleep, args=(600,), daemon=True).start(); "
                    "sys.argv = sys.argv[1:]; sys.path.insert(0, sys.argv[0].rpartition('/')[0]); "
                    "runpy.run_path(sys.argv[0], run_name='__main__')"] + args[1:]
        return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def finish(self, process, what):
        try:
            return process.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail("%s: the command did not end" % what)

    def test_a_signal_while_the_outputs_are_written_comes_once_they_are_whole(self):
        # The stop signals, and one whose default ends the command; in the command alone and
        # with a thread beside it.
        for sent, threaded in itertools.product((signal.SIGHUP, signal.SIGINT, signal.SIGTERM, signal.SIGUSR1),
                                                (False, True)):
            caught = False
            for attempt in range(5):
                what = "%s%s, attempt %d" % (signal.Signals(sent).name, " (a thread beside)" * threaded, attempt)
                process = self.start(threaded)
                while process.poll() is None:
                    if self.leftovers():
                        process.send_signal(sent)
                        caught = True
                        break
                out, err = self.finish(process, what)
                self.check_whole(what)
                if not caught:
                    continue
                # Held until every output was renamed into place: all of them are there.
                for path in self.outputs():
                    self.assertTrue(os.path.exists(path), "%s: %s" % (what, path))
                if sent == signal.SIGUSR1:
                    self.assertEqual(process.returncode, -sent, what)
                else:
                    self.assertEqual((process.returncode, err), (128 + sent, "report.py: stopped by signal %d\n" % sent),
                                     what)
                break
            self.assertTrue(caught, "%s: no write was seen under way in 5 runs" % signal.Signals(sent).name)

    def test_a_stop_signal_at_a_random_moment_stops_with_one_line(self):
        rng = random.Random()
        for attempt in range(9):
            sent = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)[attempt % 3]
            what = "%s after a random wait, attempt %d" % (signal.Signals(sent).name, attempt)
            process = self.start()
            time.sleep(rng.uniform(0.2, 3))
            if process.poll() is None:
                process.send_signal(sent)
            out, err = self.finish(process, what)
            self.check_whole(what)
            if process.returncode != 0:
                self.assertEqual((process.returncode, err), (128 + sent, "report.py: stopped by signal %d\n" % sent),
                                 what)

    def test_an_ignored_hangup_stays_ignored(self):
        # As under nohup: the command goes on to write its page.
        process = subprocess.Popen(command(*self.inputs[:1], "-o", self.page), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True,
                                   preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        time.sleep(0.5)
        process.send_signal(signal.SIGHUP)
        out, err = self.finish(process, "SIGHUP ignored")
        self.assertEqual(process.returncode, 0, err)
        self.check_whole("SIGHUP ignored")
        self.assertTrue(os.path.exists(self.page))


if __name__ == "__main__":
    unittest.main(verbosity=2)
