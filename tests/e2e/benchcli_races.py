#!/usr/bin/python3
"""The companion command under races, signals and hostile values, as a user meets them: runs
appending to one CSV file at once, a stop signal in each phase of a run (loading, hashing a
data file with a long tail, timing, a window's start-up), cells a spreadsheet would take for
formulas, and a results file whose field is nested without end. Each case ends with a clear
message and the right status, and nothing is lost or left behind.
Usage: benchcli_races.py BENCHCLI PROFILE DATA_DIR
"""

import csv
import hashlib
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI, PROFILE, DATA = sys.argv[1], sys.argv[2], sys.argv[3]
NAME = os.path.basename(CLI)
# Every wait ends: a command that does not stop fails the case instead of holding the run.
WAIT = 120


def run(*args, **options):
    return subprocess.run([CLI] + list(args), capture_output=True, text=True, timeout=WAIT, **options)


def short_run(*args):
    return ["run", "--data", DATA, "--tests", "0,1", "--frames", "1", "--repeat", "1", "--min-seconds", "0"] + list(args)


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def leftovers(self):
        return [n for n in os.listdir(self.work) if n.endswith(".tmp")]


class CsvAppendTest(Work):
    def test_runs_appending_at_once_keep_every_row(self):
        table = self.path("all.csv")
        result = run(*short_run("--csv", table, "--label", "first"))
        self.assertEqual(result.returncode, 0, result.stderr)
        # Rows of many earlier runs: each append then reads and writes megabytes, long enough
        # for the appends below to overlap if nothing kept them apart.
        with open(table) as f:
            header, *first = f.readlines()
        with open(table, "w") as f:
            f.write(header + "".join(first) * 8000)
        runs = [subprocess.Popen([CLI] + short_run("--csv", table, "--label", "run%d" % i), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True) for i in range(8)]
        for i, p in enumerate(runs):
            _, err = p.communicate(timeout=WAIT)
            self.assertEqual(p.returncode, 0, "run %d: %s" % (i, err))
        with open(table, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(sorted((r["label"], r["test_index"]) for r in rows if r["label"] != "first"),
                         sorted(("run%d" % i, t) for i in range(8) for t in ("0", "1")))
        self.assertEqual(sum(1 for r in rows if r["label"] == "first"), 2 * 8000)
        self.assertEqual(self.leftovers(), [])

    def test_text_cells_are_never_formulas(self):
        table = self.path("f.csv")
        for label in ("=1+1", "+sum", "-minus", "@at", "plain"):
            result = run(*short_run("--csv", table, "--label", label))
            self.assertEqual(result.returncode, 0, result.stderr)
        with open(table, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([r["label"] for r in rows[::2]], ["'=1+1", "'+sum", "'-minus", "'@at", "plain"])
        for row in rows:
            for column, cell in row.items():
                self.assertNotIn(cell[:1], ("=", "+", "@", "\t", "\r"), column)
                # A number may be negative; text may not start with a minus.
                if cell.startswith("-"):
                    float(cell)


class NestedValueTest(Work):
    def test_a_field_nested_without_end_is_named_not_crashed_on(self):
        good = self.path("good.json")
        result = run(*short_run("--json", good))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(good) as f:
            text = f.read()
        # Nested deeper than the results files' rule (formats/results_files.json): the file is
        # refused before it is parsed; within it, the field is named with its value shortened.
        too_deep = r'^%s: .*deep\.json is not valid JSON \(nested deeper than \d+ levels\)$' % NAME
        for field, nested, expected in (
                ("width", "[" * 100000 + "]" * 100000, too_deep),
                ("label", "{\"a\":" * 100000 + "1" + "}" * 100000, too_deep),
                ("width", "[" * 60 + "]" * 60, None),
                ("label", "{\"a\":" * 60 + "1" + "}" * 60, None),
                ("label", "[\"" + "x" * 1000000 + "\"]", None)):
            with self.subTest(field=field, length=len(nested)):
                deep = self.path("deep.json")
                start = text.index('"%s": ' % field) + len(field) + 4
                end = min(i for i in (text.find(",\n", start), text.find("\n", start)) if i >= 0)
                with open(deep, "w") as f:
                    f.write(text[:start] + nested + text[end:])
                result = run("compare", good, deep)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], expected or r'^%s: .*deep\.json: field "%s" must be .*, not .{1,40}$'
                                 % (NAME, field))


class StopSignalTest(Work):
    def start(self, *args, environment=None):
        err = open(self.path("err.txt"), "w+")
        self.addCleanup(err.close)
        process = subprocess.Popen([CLI] + list(args), stdout=subprocess.DEVNULL, stderr=err, text=True,
                                   env=dict(os.environ, **(environment or {})))
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, err

    def wait_for(self, err, text):
        for _ in range(WAIT * 20):
            err.seek(0)
            if text in err.read():
                return
            time.sleep(0.05)
        self.fail("no %r in %r" % (text, err.read()))

    def wait_for_reading(self, process, count):
        for _ in range(WAIT * 200):
            with open("/proc/%d/io" % process.pid) as f:
                if int(dict(line.split(": ") for line in f.read().splitlines())["rchar"]) > count:
                    return
            time.sleep(0.005)
        self.fail("the command did not read %d bytes" % count)

    def finish(self, process, err):
        process.wait(timeout=WAIT)
        err.seek(0)
        return process.returncode, err.read()

    def test_a_signal_while_a_long_data_file_is_hashed_stops_at_once(self):
        data = self.path("data")
        shutil.copytree(DATA, data)
        # The model's loader reads what the file declares; the hash takes the whole file.
        os.truncate(os.path.join(data, "bunnybig.3do"), 8 << 30)
        kept = self.path("kept.json")
        with open(kept, "w") as f:
            f.write("the previous results")
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            with self.subTest(sig=sig):
                process, err = self.start("run", "--data", data, "--tests", "0", "--frames", "1", "--json", kept)
                # Once the command has read far more than both data files hold, it is hashing
                # the tail, which takes far longer than that on any machine.
                self.wait_for_reading(process, 200 << 20)
                process.send_signal(sig)
                got, text = self.finish(process, err)
                self.assertEqual(got, status, text)
                self.assertIn("stopped by signal %d while hashing the data files; nothing measured, no file written"
                              % sig, text)
                with open(kept) as f:
                    self.assertEqual(f.read(), "the previous results")
                self.assertEqual(self.leftovers(), [])

    def start_on_terminal(self, *args):
        """The command with a terminal (a pseudo-terminal's other end) as standard error."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        try:
            process = subprocess.Popen([CLI] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=slave)
        finally:
            os.close(slave)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.terminal = b""
        return process, master

    def read_terminal(self, master, text=None):
        """Reads what the command writes to its terminal into self.terminal until 'text' is in
        it, or, without one, until every process holding the terminal has closed it."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if text is not None and text.encode() in self.terminal:
                return
            if not select.select([master], [], [], 0.05)[0]:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the terminal's last writer has closed it
                chunk = b""
            if not chunk:
                break
            self.terminal += chunk
        if text is not None or time.monotonic() >= deadline:
            self.fail("no %r on the terminal in %r" % (text, self.terminal))

    def test_a_signal_before_a_test_has_finished_a_run_writes_nothing(self):
        kept = self.path("kept.json")
        with open(kept, "w") as f:
            f.write("the previous results")
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            with self.subTest(sig=sig):
                # No run of 600 s finishes: the signal comes while the first pass is timed,
                # shown on a terminal as a line rewritten in place.
                process, master = self.start_on_terminal("run", "--data", DATA, "--tests", "0", "--repeat", "1",
                                                         "--frames", "1", "--min-seconds", "600", "--json", kept)
                self.read_terminal(master, ": pass 1 of ")
                process.send_signal(sig)
                self.read_terminal(master)
                process.wait(timeout=WAIT)
                text = self.terminal.decode(errors="replace")
                self.assertEqual(process.returncode, status, text)
                self.assertRegex(text, r"\r%s: pass 1 of \d+: 0 \S.*, about .* left" % NAME)
                self.assertIn("stopped by signal %d before a test had finished a run; nothing measured, no file "
                              "written" % sig, text)
                with open(kept) as f:
                    self.assertEqual(f.read(), "the previous results")
                self.assertEqual(self.leftovers(), [])

    def test_a_signal_after_a_finished_pass_writes_the_finished_test_marked_incomplete(self):
        out = self.path("t.json")
        with open(out, "w") as f:
            f.write("the previous results")
        process, err = self.start("run", "--data", DATA, "--tests", "0", "--workers", "1", "--repeat", "1000",
                                  "--min-seconds", "0.2", "--frames", "1", "--json", out)
        # Not on a terminal: one line when a pass has finished, with its figure.
        self.wait_for(err, "%s: pass 1 of 1000: 0 " % NAME)
        process.send_signal(signal.SIGINT)
        got, text = self.finish(process, err)
        self.assertEqual(got, 130, text)
        self.assertRegex(text, r"(?m)^%s: pass 1 of 1000: 0 \S.*: [0-9.]+ fps, about .* left$" % NAME)
        self.assertIn("%s: stopped by signal %d\n" % (NAME, signal.SIGINT), text)
        with open(out) as f:
            doc = json.load(f)
        self.assertIs(doc["complete"], False)
        self.assertEqual([t["index"] for t in doc["tests"]], [0])
        self.assertTrue(1 <= len(doc["tests"][0]["runs_fps"]) < 1000, doc["tests"][0]["runs_fps"])
        self.assertEqual(self.leftovers(), [])

    def test_a_signal_while_the_window_starts_is_never_lost(self):
        # Sent at moments from before the command reads its options to its first frames: the
        # run always ends with the signal's status, never as complete or as a closed window.
        out = self.path("w.json")
        for delay in (0.0, 0.01, 0.02, 0.04, 0.08, 0.15, 0.3):
            with self.subTest(delay=delay):
                if os.path.exists(out):
                    os.unlink(out)
                process, err = self.start("run", "--window", "--data", DATA, "--tests", "0", "--repeat", "1",
                                          "--frames", "1", "--min-seconds", "600", "--json", out,
                                          environment={"SDL_VIDEODRIVER": "dummy"})
                time.sleep(delay)
                process.send_signal(signal.SIGTERM)
                got, text = self.finish(process, err)
                self.assertEqual(got, 143 if got > 0 else -signal.SIGTERM, text)
                self.assertNotIn("window was closed", text)
                if os.path.exists(out):
                    with open(out) as f:
                        self.assertIs(json.load(f)["complete"], False)


class DataFileHashTest(Work):
    def test_the_recorded_hashes_are_of_the_files_read(self):
        out = self.path("h.json")
        result = run(*short_run("--json", out))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            recorded = json.load(f)["data_files"]
        for name in ("draculf.bin", "bunnybig.3do"):
            with open(os.path.join(DATA, name), "rb") as f:
                self.assertEqual(recorded[name], hashlib.sha256(f.read()).hexdigest(), name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
