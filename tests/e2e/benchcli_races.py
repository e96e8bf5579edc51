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
        for field, nested in (("width", "[" * 100000 + "]" * 100000),
                              ("label", "{\"a\":" * 100000 + "1" + "}" * 100000),
                              ("label", "[\"" + "x" * 1000000 + "\"]")):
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
                self.assertRegex(lines[0], r'^%s: .*deep\.json: field "%s" must be .*, not .{1,40}$' % (NAME, field))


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

    def test_a_signal_while_timing_writes_the_finished_tests(self):
        out = self.path("t.json")
        process, err = self.start("run", "--data", DATA, "--tests", "0", "--repeat", "1", "--frames", "1",
                                  "--min-seconds", "600", "--json", out)
        self.wait_for(err, "test 0 ")
        process.send_signal(signal.SIGINT)
        got, text = self.finish(process, err)
        self.assertEqual(got, 130, text)
        with open(out) as f:
            doc = json.load(f)
        self.assertEqual((doc["complete"], doc["tests"]), (False, []))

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
