#!/usr/bin/python3
"""The companion's output files as a user keeps them: a rewritten JSON file, CSV file (rows
appended) and results screen keep the mode of the file they replace and, as root, its owner and
group, while a new file gets the mode the umask gives; and a signal at any moment of a run, the
final writes included, leaves no temporary file and every output whole (the old file or the new
one). The writes are caught in the act: the folder is watched, and the signal sent the moment a
temporary file shows, while a CSV file of many earlier rows is read, rewritten and synced.
Usage: benchcli_kept_files.py BENCHCLI DATA_DIR
"""

import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 120
FAST = ["run", "--data", DATA, "--tests", "0", "--workers", "1", "--max-workers", "1", "--min-seconds", "0",
        "--frames", "10"]
ROOT = os.geteuid() == 0


def run(*args, umask=None):
    before = os.umask(umask) if umask is not None else None
    try:
        return subprocess.run([CLI] + FAST + list(args), capture_output=True, text=True, timeout=WAIT)
    finally:
        if before is not None:
            os.umask(before)


def contents(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def no_core_file():
    # SIGQUIT's default leaves a core file.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        os.environ["XDG_STATE_HOME"] = os.path.join(self.work, "state")

    def path(self, name):
        return os.path.join(self.work, name)

    def leftovers(self):
        found = []
        for folder, _, names in os.walk(self.work):
            found += [os.path.join(folder, n) for n in names if n.endswith(".tmp")]
        return found


class ModeAndOwnerTest(Work):
    def test_a_rewritten_output_keeps_its_mode_and_owner(self):
        outputs = {"json": self.path("r.json"), "csv": self.path("r.csv"), "bmp": self.path("r.bmp")}
        options = ["--json", outputs["json"], "--csv", outputs["csv"], "--results-bmp", outputs["bmp"]]
        # The mode of each output before the run, and whether (as root) it belongs to another
        # user first; None: no file there.
        cases = [(0o600, False), (0o640, False), (0o604, False), (0o444, False), (0o660, True), (0o600, True),
                 (None, False)]
        for mode, other in cases:
            if other and not ROOT:
                continue
            with self.subTest(mode=mode and oct(mode), other_owner=other):
                for path in outputs.values():
                    if os.path.exists(path):
                        os.unlink(path)
                rows = 0
                if mode is not None:
                    first = run(*options)
                    self.assertEqual(first.returncode, 0, first.stderr)
                    rows = contents(outputs["csv"]).count(b"\n")
                    for path in outputs.values():
                        os.chmod(path, mode)
                        if other:
                            os.chown(path, 4321, 5432)
                result = run(*options, umask=0o027)
                self.assertEqual(result.returncode, 0, result.stderr)
                for kind, path in outputs.items():
                    s = os.lstat(path)
                    self.assertEqual(oct(s.st_mode & 0o7777), oct(0o640 if mode is None else mode), kind)
                    self.assertEqual((s.st_uid, s.st_gid), (4321, 5432) if other else (os.geteuid(), os.getegid()),
                                     kind)
                json.loads(contents(outputs["json"]))
                self.assertEqual(contents(outputs["csv"]).count(b"\n"), (rows or 1) + 1)
                self.assertEqual(contents(outputs["bmp"])[:2], b"BM")
                self.assertEqual(self.leftovers(), [])


class SignalTest(Work):
    # Signals that end the command by their default, and the ones it catches to stop a run.
    SIGNALS = (signal.SIGHUP, signal.SIGTERM, signal.SIGUSR1, signal.SIGINT, signal.SIGUSR2, signal.SIGALRM,
               signal.SIGQUIT)

    def big_csv(self):
        """A CSV file of this version's columns and many earlier rows (tens of MB, within the
        command's limit), so that its append's write and sync take a while."""
        table = self.path("all.csv")
        first = run("--csv", table)
        self.assertEqual(first.returncode, 0, first.stderr)
        with open(table) as f:
            header, *rows = f.readlines()
        with open(table, "w") as f:
            f.write(header + "".join(rows) * ((40 << 20) // max(1, len("".join(rows)))))
        with open(table, "rb") as f:
            return f.read()

    def start(self, table):
        return subprocess.Popen([CLI] + FAST + ["--csv", table, "--json", self.path("r.json"), "--results-bmp",
                                                self.path("r.bmp")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=self.work,
                                preexec_fn=no_core_file)

    def check_outputs(self, old, table, what):
        self.assertEqual(self.leftovers(), [], what)
        now = contents(table)
        # The old rows, or the old rows and this run's: never a part.
        self.assertTrue(now == old or (now.startswith(old) and now.count(b"\n") == old.count(b"\n") + 1),
                        "%s: the CSV file has %d bytes, %d before" % (what, len(now), len(old)))
        if os.path.exists(self.path("r.json")):
            json.loads(contents(self.path("r.json")))
        if os.path.exists(self.path("r.bmp")):
            picture = contents(self.path("r.bmp"))
            self.assertEqual(len(picture), int.from_bytes(picture[2:6], "little"), what)

    def finish(self, process, sent, what):
        try:
            out, err = process.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail("%s: the command did not end" % what)
        # Ended by the signal, or caught as a stop signal, or caught while the outputs were
        # written (the run had ended then).
        self.assertIn(process.returncode, (-sent, 128 + sent, 0), "%s: %s" % (what, err))
        self.assertNotIn("Traceback", err)

    def test_a_signal_while_an_output_is_written_leaves_no_temporary_file(self):
        old = self.big_csv()
        table = self.path("all.csv")
        for sent in self.SIGNALS:
            caught = False
            # A write seen at once on any machine but the busiest: each signal is tried until
            # it lands on one, a few times at most.
            for attempt in range(5):
                what = "%s, attempt %d" % (signal.Signals(sent).name, attempt)
                for name in ("r.json", "r.bmp"):
                    if os.path.exists(self.path(name)):
                        os.unlink(self.path(name))
                with open(table, "wb") as f:
                    f.write(old)
                process = self.start(table)
                while process.poll() is None:
                    if any(n.startswith(".") and n.endswith(".tmp") for n in os.listdir(self.work)):
                        process.send_signal(sent)
                        caught = True
                        break
                self.finish(process, sent, what)
                self.check_outputs(old, table, what)
                if caught:
                    break
            self.assertTrue(caught, "%s: no write was seen under way in 5 runs" % signal.Signals(sent).name)

    def test_a_signal_at_a_random_moment_leaves_no_temporary_file(self):
        old = self.big_csv()
        table = self.path("all.csv")
        rng = random.Random()
        for attempt in range(12):
            sent = self.SIGNALS[attempt % len(self.SIGNALS)]
            what = "%s after a random wait, attempt %d" % (signal.Signals(sent).name, attempt)
            with open(table, "wb") as f:
                f.write(old)
            process = self.start(table)
            time.sleep(rng.uniform(0, 1.5))
            if process.poll() is None:
                process.send_signal(sent)
            self.finish(process, sent, what)
            self.check_outputs(old, table, what)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
