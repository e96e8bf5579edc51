#!/usr/bin/python3
"""A run's workers that fail, stop answering or outlive it, through the real command with real
processes and signals: a worker stopped (SIGSTOP) is killed at its deadline, one that does not
take the run's stop signal after a short grace, one killed or unable to load its data is named
and its tests marked while the other workers' passes are written, one whose data file changed
since the run checked it refuses to time it, SIGKILL of the run takes its worker with it,
SIGHUP stops a run as SIGTERM does, and the workers' hidden options are range-checked.
Usage: benchcli_failed_workers.py BENCHCLI DATA_DIR
"""

import csv
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "programs", "report", "report.py")
NAME = os.path.basename(CLI)
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 120
# What the run's messages may take beyond a deadline or grace it names: the 100 ms polls, the
# reaping and the writing of the files, with room for a loaded machine.
SLACK = 10


def status_fields(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
    except (FileNotFoundError, ProcessLookupError):
        return {}


def signal_pending(pid, sig):
    """Whether 'sig' is pending for the process: sent and not yet taken by its handler."""
    fields = status_fields(pid)
    return any(int(fields.get(k, "0"), 16) & (1 << (sig - 1)) for k in ("SigPnd", "ShdPnd"))


def gone(pid):
    """Whether the process has ended (gone, or a zombie waiting to be reaped)."""
    state = status_fields(pid).get("State", "")
    return not state or state.startswith(("Z", "X"))


def stopped(pid):
    return status_fields(pid).get("State", "").startswith("T")


def wait_until(condition, what, wait=WAIT):
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("waited in vain for " + what)


def worker_of(pid, number):
    """The pid of the run's worker 'number' once it runs the command again, else None."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(c) for c in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return None
    for child in children:
        try:
            with open("/proc/%d/cmdline" % child, "rb") as f:
                words = f.read().split(b"\0")
        except (FileNotFoundError, ProcessLookupError):
            continue
        if b"--worker" in words and words[words.index(b"--worker") + 1] == str(number).encode():
            return child
    return None


def timed(test):
    """Which workers have a figure for the test: every one that finished a pass of it (whether
    the machine disturbed its passes or not, which a loaded machine decides)."""
    return [fps > 0 for fps in test["workers_fps"]]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Run:
    """The command running in a folder of its own, its standard error in a file."""

    def __init__(self, case, *options, data=DATA, new_session=False):
        self.case, self.work = case, case.work
        self.json = os.path.join(self.work, "r.json")
        self.csv = os.path.join(self.work, "r.csv")
        self.err = open(os.path.join(self.work, "err.txt"), "w+")
        self.out = open(os.path.join(self.work, "table.txt"), "w+")
        case.addCleanup(self.err.close)
        case.addCleanup(self.out.close)
        self.process = subprocess.Popen([CLI, "run", "--data", data, "--json", self.json, "--csv", self.csv]
                                        + list(options), stdout=self.out, stderr=self.err, cwd=self.work,
                                        start_new_session=new_session)
        self.workers = []
        case.addCleanup(self.cleanup)

    def cleanup(self):
        for pid in self.workers:
            for sig in (signal.SIGCONT, signal.SIGKILL):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def text(self):
        self.err.seek(0)
        return self.err.read()

    def table(self):
        self.out.seek(0)
        return self.out.read()

    def wait_for_text(self, text):
        wait_until(lambda: text in self.text(), repr(text))

    def worker(self, number):
        found = []
        wait_until(lambda: found.append(worker_of(self.process.pid, number)) or found[-1], "worker %d" % number)
        self.workers.append(found[-1])
        return found[-1]

    def stop_worker(self, number):
        pid = self.worker(number)
        os.kill(pid, signal.SIGSTOP)
        wait_until(lambda: stopped(pid), "worker %d to stop" % number)
        return pid

    def end(self):
        self.process.wait(timeout=WAIT)
        return self.process.returncode, self.text()

    def results(self):
        with open(self.json) as f:
            return json.load(f)

    def csv_rows(self):
        with open(self.csv, newline="") as f:
            return list(csv.DictReader(f))


class FailedWorkersTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def assert_written(self, run, tests):
        """The files hold those tests, and nothing was left beside them."""
        doc = run.results()
        self.assertEqual([t["index"] for t in doc["tests"]], tests)
        self.assertEqual([int(r["test_index"]) for r in run.csv_rows()], tests)
        self.assertEqual(sorted(os.listdir(self.work)), ["err.txt", "r.csv", "r.json", "table.txt"])
        return doc

    def test_a_stopped_worker_is_killed_at_its_deadline(self):
        # Worker 0 finishes first: worker 1's deadline is of a measured pass, and short.
        run = Run(self, "--tests", "0", "--frames", "100", "--min-seconds", "0.05", "--workers", "3",
                  "--max-workers", "3")
        pid = run.stop_worker(1)
        since = time.monotonic()
        status, text = run.end()
        took = time.monotonic() - since
        self.assertEqual(status, 1, text)
        found = re.search(r"%s: (worker 1 failed in its pass 1 of 1 \(test 0 Blitting Test\): gave no result within "
                          r"its deadline of ([0-9.]+) s: killed)\n" % NAME, text)
        self.assertTrue(found, text)
        self.assertLessEqual(took, float(found.group(2)) + SLACK, text)
        self.assertTrue(gone(pid))
        doc = self.assert_written(run, [0])
        self.assertEqual(doc["worker_failures"], [found.group(1)])
        self.assertEqual(doc["tests"][0]["failed_workers"], [1])
        self.assertEqual(timed(doc["tests"][0]), [True, False, True])  # workers 0 and 2
        self.assertIs(doc["complete"], True)
        self.assertEqual(run.csv_rows()[0]["failed_workers"], "1")
        self.assertRegex(run.table(), r"\n0 Blitting Test .* WORKER 1 FAILED\n")

    def test_time_the_run_itself_was_stopped_is_not_held_against_its_worker(self):
        # The run held (as by Ctrl-Z) for longer than its worker's deadline while the worker
        # makes its passes: once continued it reads them all, and no worker failed.
        run = Run(self, "--tests", "0", "--frames", "100", "--min-seconds", "0.05", "--repeat", "3", "--workers",
                  "2", "--max-workers", "2")
        run.worker(1)
        run.process.send_signal(signal.SIGSTOP)
        wait_until(lambda: stopped(run.process.pid), "the run to stop")
        # Longer than worker 1's deadline: 3 x (0.05 s + one drawing of 100 blits + the clock's
        # measurements) + 10 s + 3 x the run's own start-up, each a fraction of a second here.
        time.sleep(16)
        run.process.send_signal(signal.SIGCONT)
        status, text = run.end()
        self.assertEqual(status, 0, text)
        self.assertNotRegex(text, r"worker [0-9]+ failed")
        doc = self.assert_written(run, [0])
        self.assertEqual(timed(doc["tests"][0]), [True, True])

    def test_a_worker_that_does_not_take_the_stop_is_killed_after_a_grace(self):
        for signals in ((signal.SIGINT,), (signal.SIGTERM, signal.SIGINT), (signal.SIGHUP,)):
            with self.subTest(signals=[s.name for s in signals]):
                self.setUp()
                run = Run(self, "--tests", "0", "--frames", "10", "--min-seconds", "0.1", "--workers", "1",
                          "--max-workers", "1", "--repeat", "1000")
                # Its second pass ended: the first one's line is in the pipe.
                run.wait_for_text("%s: pass 2 of 1000: 0 " % NAME)
                pid = run.stop_worker(0)
                since = time.monotonic()
                for sig in signals:
                    # Each taken before the next is sent: two pending at once are taken lowest first.
                    run.process.send_signal(sig)
                    wait_until(lambda: not signal_pending(run.process.pid, sig), "the run to take %s" % sig.name)
                status, text = run.end()
                self.assertEqual(status, 128 + signals[0], text)
                self.assertLessEqual(time.monotonic() - since, 3 + SLACK, text)
                self.assertIn("worker 0 failed in its pass ", text)
                self.assertIn(": did not end within 3 s of signal %d: killed\n" % signals[0], text)
                self.assertIn("%s: stopped by signal %d\n" % (NAME, signals[0]), text)
                self.assertTrue(gone(pid))
                doc = self.assert_written(run, [0])
                self.assertIs(doc["complete"], False)

    def test_no_worker_outlives_a_killed_run(self):
        for stop_it in (False, True):
            with self.subTest(worker_stopped=stop_it):
                self.setUp()
                run = Run(self, "--tests", "0", "--frames", "10", "--min-seconds", "0.1", "--workers", "1",
                          "--max-workers", "1", "--repeat", "1000")
                run.wait_for_text("%s: pass 1 of 1000: 0 " % NAME)
                pid = run.stop_worker(0) if stop_it else run.worker(0)
                run.process.kill()
                run.process.wait(timeout=WAIT)
                wait_until(lambda: gone(pid), "the worker to end with its run", wait=SLACK)

    def test_a_failed_worker_is_named_and_the_others_passes_kept(self):
        # Worker 1 killed outright: workers 0 and 2 give the figures of both tests.
        run = Run(self, "--tests", "0,1", "--frames", "20", "--min-seconds", "0.3", "--workers", "3",
                  "--max-workers", "3")
        pid = run.worker(1)
        os.kill(pid, signal.SIGKILL)
        status, text = run.end()
        self.assertEqual(status, 1, text)
        message = "worker 1 failed in its pass 1 of 2 (test 0 Blitting Test): ended by signal 9 (Killed)"
        self.assertIn("%s: %s\n" % (NAME, message), text)
        doc = self.assert_written(run, [0, 1])
        self.assertIs(doc["complete"], True)
        self.assertEqual(doc["worker_failures"], [message])
        for t in doc["tests"]:
            self.assertEqual(t["failed_workers"], [1])
            self.assertEqual(timed(t), [True, False, True])
        self.assertEqual(run.table().count(" WORKER 1 FAILED\n"), 2, run.table())
        self.assertIn("%s: 1 worker failed (marked FAILED); the figures are of the passes finished\n" % NAME,
                      run.table())
        # The report's page names the tests and the failure.
        page = os.path.join(self.work, "report.html")
        made = subprocess.run(["/usr/bin/python3", REPORT, run.json, "-o", page], capture_output=True, text=True,
                              timeout=WAIT)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(page) as f:
            html = f.read()
        os.remove(page)
        self.assertIn("workers failed, the figures are of the others&#x27; passes: Blitting Test (worker 1), "
                      "Plasma (worker 1); " + message, html)

    def test_a_test_that_lost_its_only_figure_makes_the_run_incomplete(self):
        # The only worker killed as soon as it runs, long before its first pass of a second can
        # end: no test has a figure, and the file says so.
        run = Run(self, "--tests", "0", "--frames", "20", "--min-seconds", "1", "--workers", "1",
                  "--max-workers", "1")
        os.kill(run.worker(0), signal.SIGKILL)
        status, text = run.end()
        self.assertEqual(status, 1, text)
        self.assertIn("%s: worker 0 failed in its pass 1 of 1 (test 0 Blitting Test): ended by signal 9 (Killed)\n"
                      % NAME, text)
        self.assertIn("%s: test 0 has no figure: no worker finished a pass of it\n" % NAME, run.table())
        doc = self.assert_written(run, [])
        self.assertIs(doc["complete"], False)
        self.assertEqual(len(doc["worker_failures"]), 1)

    def test_a_worker_whose_data_file_is_gone_exits_1_and_is_named(self):
        data = os.path.join(self.work, "data")
        shutil.copytree(DATA, data)
        os.mkdir(os.path.join(self.work, "out"))
        self.work = os.path.join(self.work, "out")
        run = Run(self, "--tests", "0", "--frames", "20", "--min-seconds", "0.5", "--repeat", "2", "--workers", "2",
                  "--max-workers", "2", data=data)
        run.wait_for_text("%s: pass 1 of 4: 0 " % NAME)
        os.remove(os.path.join(data, "draculf.bin"))
        status, text = run.end()
        self.assertEqual(status, 1, text)
        self.assertIn("%s: worker 1 failed in its pass 1 of 2 (test 0 Blitting Test): exited with status 1\n" % NAME,
                      text)
        doc = self.assert_written(run, [0])
        self.assertEqual(doc["tests"][0]["failed_workers"], [1])
        self.assertEqual(doc["tests"][0]["workers_used"], [True])

    def test_a_data_file_changed_after_the_check_is_refused(self):
        data = os.path.join(self.work, "data")
        shutil.copytree(DATA, data)
        model = os.path.join(data, "bunnybig.3do")
        checked = sha256(model)
        os.mkdir(os.path.join(self.work, "out"))
        self.work = os.path.join(self.work, "out")
        run = Run(self, "--tests", "6", "--frames", "5", "--min-seconds", "0.5", "--repeat", "2", "--workers", "3",
                  "--max-workers", "3", data=data)
        # Worker 0 has loaded the checked model and is drawing its second pass: the model is
        # replaced by one that loads alike but is other bytes.
        run.wait_for_text("%s: pass 1 of 6: 6 " % NAME)
        with open(model, "rb") as f:
            other = f.read() + b"other bytes\n"
        with open(model + ".new", "wb") as f:
            f.write(other)
        os.rename(model + ".new", model)
        status, text = run.end()
        self.assertEqual(status, 1, text)
        for worker in (1, 2):
            self.assertIn("%s: worker %d: bunnybig.3do is not the file the run checked (SHA-256 %s, not %s)"
                          % (NAME, worker, hashlib.sha256(other).hexdigest(), checked), text)
            self.assertIn("%s: worker %d failed in its pass 1 of 2 (test 6 3D Bunny): bunnybig.3do changed since "
                          "the run checked it: the worker refused to time it\n" % (NAME, worker), text)
        doc = self.assert_written(run, [6])
        self.assertEqual(doc["data_files"]["bunnybig.3do"], checked)
        self.assertEqual(doc["tests"][0]["failed_workers"], [1, 2])
        self.assertEqual(doc["tests"][0]["workers_used"], [True])  # worker 0's, of the checked model
        self.assertEqual(len(doc["worker_failures"]), 2)

    def test_sighup_stops_a_run_as_sigterm_does(self):
        # To the run alone, or to the run and its worker at once, as a closed terminal does.
        for group in (False, True):
            with self.subTest(whole_group=group):
                self.setUp()
                run = Run(self, "--tests", "0", "--frames", "10", "--min-seconds", "0.1", "--workers", "1",
                          "--max-workers", "1", "--repeat", "1000", new_session=True)
                run.wait_for_text("%s: pass 1 of 1000: 0 " % NAME)
                run.worker(0)
                if group:
                    os.killpg(run.process.pid, signal.SIGHUP)
                else:
                    run.process.send_signal(signal.SIGHUP)
                status, text = run.end()
                self.assertEqual(status, 129, text)
                self.assertIn("%s: stopped by signal 1\n" % NAME, text)
                self.assertNotRegex(text, r"worker [0-9]+ failed")
                doc = self.assert_written(run, [0])
                self.assertIs(doc["complete"], False)


class WorkerOptionsTest(unittest.TestCase):
    """The options only the run gives its workers, hostile values refused with a usage error."""

    HASH = "0" * 64

    def command(self, *words):
        return subprocess.run([CLI, "run", *words], capture_output=True, text=True, timeout=WAIT, cwd=DATA)

    def worker_words(self, worker="0", progress="7,0,0", texture=HASH, model=HASH):
        return ["--worker", worker, "--tests", "0", "--frames", "1", "--min-seconds", "0", "--progress", progress,
                "--texture-sha256", texture, "--model-sha256", model]

    def assert_usage_error(self, result, message):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertIn("(see %s run --help)" % NAME, result.stderr)
        self.assertNotIn("runtime error", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_hostile_progress_values(self):
        for progress in ("2147483647,2147483647,0", "700001,0,0", "99999999999,0,0", "5,6,0", "-1,0,0", "1,-1,0",
                         "0,0,0x1p1023", "0,0,1e400", "0,0,nan", "0,0,inf", "0,0,-1", "0,0,-0x1p1023", "1,1",
                         "1,1,1,1", ",,", "1,0,", " 1,0,0", "1,0,0 ", "+1,0,0", "1,0,1000000001"):
            with self.subTest(progress=progress):
                self.assert_usage_error(self.command(*self.worker_words(progress=progress)),
                                        "--worker needs --progress PLANNED,FINISHED,SECONDS")

    def test_hostile_worker_numbers_and_hashes(self):
        cases = [(dict(worker=w), "--worker needs a whole number from 0 to 100")
                 for w in ("-1", "101", "2147483648", "99999999999", "1e3", "0x10", " 1")]
        cases += [(dict(texture=h), "--texture-sha256 needs 64 hexadecimal digits")
                  for h in ("0" * 63, "0" * 65, "g" * 64, "A" * 64, "-" + "0" * 63)]
        cases += [(dict(model="0" * 63), "--model-sha256 needs 64 hexadecimal digits")]
        for change, message in cases:
            with self.subTest(change=change):
                self.assert_usage_error(self.command(*self.worker_words(**change)), message)

    def test_the_hidden_options_belong_to_workers(self):
        for words, message in ((["--progress", "1,0,0"], "--progress is for the run's own workers"),
                               (["--model-sha256", self.HASH], "are for the run's own workers"),
                               (["--worker", "0", "--progress", "1,0,0"], "--worker needs --texture-sha256")):
            with self.subTest(words=words):
                self.assert_usage_error(self.command("--tests", "0", *words), message)

    def test_a_worker_refuses_data_other_than_the_checked(self):
        texture, model = sha256(os.path.join(DATA, "draculf.bin")), sha256(os.path.join(DATA, "bunnybig.3do"))
        for given, status, name in (((self.HASH, model), 3, "draculf.bin"), ((texture, self.HASH), 4, "bunnybig.3do")):
            with self.subTest(name):
                result = self.command(*self.worker_words(texture=given[0], model=given[1]))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn("%s: worker 0: %s is not the file the run checked" % (NAME, name), result.stderr)
                self.assertEqual(result.stdout, "")
        result = self.command(*self.worker_words(texture=texture, model=model))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"^run 0 ")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
