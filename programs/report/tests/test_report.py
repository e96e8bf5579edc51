"""The report tool's reading, comparison, page and command line, on the fixture files made by
real runs (make-fixtures.sh) and on hostile files made from them. Run with Debian's python3:
    /usr/bin/python3 programs/report/tests/test_report.py
"""

import copy
import csv
import json
import math
import os
import re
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
sys.path.insert(0, TOOL)

import charts  # noqa: E402
import comparison  # noqa: E402
import groups  # noqa: E402
import page  # noqa: E402
import results  # noqa: E402
import tables  # noqa: E402
from results import ResultsError, TestFigures, parse_results, read_results, results_paths, unique_labels  # noqa: E402


def fixture(name):
    return os.path.join(FIXTURES, name)


def raw(name):
    with open(fixture(name)) as f:
        return json.load(f)


def all_runs():
    runs = [read_results(p) for p in results_paths([FIXTURES])]
    unique_labels(runs)
    return {os.path.basename(r.path): r for r in runs}


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def open_text(path):
    with open(path) as f:
        return f.read()


def report_command(*args, cwd=None, **options):
    # A hang fails the test in seconds rather than holding the whole run.
    return subprocess.run([sys.executable, os.path.join(TOOL, "report.py")] + list(args), capture_output=True,
                          text=True, cwd=cwd, timeout=300, **options)


def leftovers(folder):
    """The temporary files the report left in a folder."""
    return [n for n in os.listdir(folder) if n.endswith(".tmp")]


class ReadingTest(unittest.TestCase):
    def test_every_fixture_reads_with_the_figures_of_its_file(self):
        runs = all_runs()
        self.assertEqual(len(runs), 9)
        for name, run in runs.items():
            doc = raw(name)
            self.assertEqual(run.version, doc.get("format_version", 1), name)
            self.assertEqual([t.name for t in run.tests], [t["name"] for t in doc["tests"]], name)
            for t, d in zip(run.tests, doc["tests"]):
                self.assertEqual(t.fps, d["fps"])
                self.assertEqual((t.fps_low, t.fps_high), (d.get("fps_low95", d["fps"]), d.get("fps_high95", d["fps"])))
                self.assertEqual(t.runs_fps, d.get("runs_fps", []))
                self.assertEqual(t.frame_times_ms, d.get("frame_times_ms"))

    def test_format_1_has_no_mode_label_or_check_and_is_named_after_its_file(self):
        run = all_runs()["handheld-format1.json"]
        self.assertEqual((run.mode, run.recorded_label, run.verification, run.label),
                         ("", "", "", "handheld-format1"))
        self.assertEqual(run.tests[0].runs_fps, [])

    def test_the_results_screen_is_the_bmp_of_the_same_name(self):
        found = {n: r.bmp_path for n, r in all_runs().items() if r.bmp_path}
        self.assertEqual(found, {"handheld-quiet.json": fixture("handheld-quiet.bmp")})

    def test_frame_times_are_every_frame_of_every_run_in_short_runs(self):
        for name in ("handheld-quiet.json", "handheld-busy.json"):
            for t, d in zip(all_runs()[name].tests, raw(name)["tests"]):
                self.assertEqual(len(t.frame_times_ms), d["frames_drawn"], (name, t.name))
                self.assertEqual(t.frame_times_stride, 1)
                ordered = sorted(t.frame_times_ms)
                # The command's own median and maximum, from the same frames before rounding.
                self.assertAlmostEqual(comparison.percentile(ordered, 0.5), d["median_ms"], delta=6e-5)
                self.assertAlmostEqual(ordered[-1], d["max_ms"], delta=6e-5)

    def test_labels_shared_by_two_files_get_the_file_name(self):
        runs = all_runs()
        self.assertEqual(runs["desktop.json"].label, "quiet-pc (desktop.json)")
        self.assertEqual(runs["handheld-quiet.json"].label, "quiet-pc (handheld-quiet.json)")
        self.assertEqual(runs["handheld-busy.json"].label, "busy-pc")
        self.assertEqual(len({r.label for r in runs.values()}), len(runs))


def _set(path, value):
    def change(doc):
        target = doc
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
    return change


def _remove(path):
    def change(doc):
        target = doc
        for key in path[:-1]:
            target = target[key]
        del target[path[-1]]
    return change


def _duplicate_test(doc):
    doc["tests"][1]["name"] = doc["tests"][0]["name"]


def _format_3(doc):
    """The document (of format 2) made a valid file of format 3, with the fields that adds."""
    doc["format_version"] = 3
    doc["options"].update(workers=6, max_workers=8, tolerance=0.02, settle_seconds=0)
    doc["sentinel_best_ms"] = 0.4
    doc["conditions"] = {"affinity": [3], "load_start": 0.5, "load_end": 0.5, "busy_cpus_start": [],
                         "busy_cpus_end": [], "settled_seconds": 0, "warning": None}
    for t in doc["tests"]:
        t.pop("noisy", None)
        t.update(typical_fps=t["fps"], unsettled=False, disturbed=False, causes=[],
                 disturbance={"cpu_share": 0.99, "sentinel_slowdown": 1.01}, workers_fps=[t["fps"]] * 6,
                 workers_used=[True] * 6)


def _in_format_3(change):
    """A change of the document made to its form in format 3."""
    def changed(doc):
        _format_3(doc)
        change(doc)
    return changed


# Hostile files, made from a real one: (what, change of the document or of its text, message).
HOSTILE = [
    ("truncated", lambda text: text[: len(text) // 2],
     ' is not valid JSON'),
    ("empty", lambda text: "",
     ' is not valid JSON (it is empty)'),
    ("NaN", lambda text: text.replace('"fps": ', '"fps": NaN, "x": ', 1),
     ' is not valid JSON'),
    ("Infinity", lambda text: text.replace('"cv": ', '"cv": -Infinity, "x": ', 1),
     ' is not valid JSON'),
    ("huge number", lambda text: text.replace('"fps": ', '"fps": 1e999, "x": ', 1),
     ' is not valid JSON'),
    ("deep nesting", lambda text: "[" * 100000 + "]" * 100000,
     ' is not valid JSON (nested deeper than 64 levels)'),
    ("a list", lambda text: "[1, 2]",
     ' is not a results file of this benchmark (no "format": "bench565-results")'),
    ("another format", _set(["format"], "other"),
     ' is not a results file of this benchmark (no "format": "bench565-results")'),
    ("newer version", _set(["format_version"], 7),
     ' is of format version 7; this command reads versions 1 to 6 (it was written by a newer version of the command)'),
    ("version as text", _set(["format_version"], "2"),
     ': field "format_version" must be a whole number, not "2"'),
    ("fps as text", _set(["tests", 0, "fps"], "fast"),
     ': field "tests[0].fps" must be 0 or a number from 1e-06 to 1e+09, not "fast"'),
    ("fps as boolean", _set(["tests", 2, "fps"], True),
     ': field "tests[2].fps" must be 0 or a number from 1e-06 to 1e+09, not true'),
    ("fps below 0", _set(["tests", 0, "fps"], -1),
     ': field "tests[0].fps" must be 0 or a number from 1e-06 to 1e+09, not -1'),
    ("cpu missing", _remove(["machine", "cpu"]),
     ': field "machine.cpu" is missing'),
    ("tests missing", _remove(["tests"]),
     ': field "tests" is missing'),
    ("interval missing", _remove(["tests", 3, "fps_high95"]),
     ': field "tests[3].fps_high95" is missing'),
    ("label null", _set(["label"], None),
     ': field "label" must be a string, not null'),
    ("machine a list", _set(["machine"], []),
     ': field "machine" must be an object, not []'),
    ("a test a number", _set(["tests", 1], 5),
     ': field "tests[1]" must be an object, not 5'),
    ("runs as text", _set(["tests", 0, "runs_fps", 1], "x"),
     ': field "tests[0].runs_fps[1]" must be 0 or a number from 1e-06 to 1e+09, not "x"'),
    ("selection as text", _set(["options", "tests"], ["0"]),
     ': field "options.tests[0]" must be a whole number from 0 to 6, not "0"'),
    ("negative frame time", _set(["tests", 0, "frame_times_ms", 3], -0.5),
     ': field "tests[0].frame_times_ms[3]" must be a number from 0 to 1e+12, not -0.5'),
    ("a test twice", _duplicate_test,
     ': tests[0] and tests[1] are both named "Blitting Test"'),
    ("name a number", _set(["tests", 0, "name"], 7),
     ': field "tests[0].name" must be a string, not 7'),
    # Figures outside what the companion command writes or reads.
    ("interval the wrong way round", _set(["tests", 1, "fps_low95"], 1e8),
     ': field "tests[1].fps_low95" is above "tests[1].fps_high95"'),
    ("lowest run above the highest", _set(["tests", 2, "fps_min"], 9e8),
     ': field "tests[2].fps_min" is above "tests[2].fps_max"'),
    ("fps too high for a ratio", _set(["tests", 0, "fps"], 1e300),
     ': field "tests[0].fps" must be 0 or a number from 1e-06 to 1e+09, not 1e+300'),
    ("fps too low for a ratio", _set(["tests", 0, "fps"], 1e-300),
     ': field "tests[0].fps" must be 0 or a number from 1e-06 to 1e+09, not 1e-300'),
    ("a run's fps too high", _set(["tests", 0, "runs_fps", 0], 1e300),
     ': field "tests[0].runs_fps[0]" must be 0 or a number from 1e-06 to 1e+09, not 1e+300'),
    ("memory too large for a float", _set(["machine", "memory_bytes"], 10**400),
     ' is not valid JSON'),
    ("an integer too large for a float as a figure", _set(["tests", 0, "cv"], 10**400),
     ' is not valid JSON'),
    ("an index of 10**30", _set(["tests", 0, "index"], 10**30),
     ': field "tests[0].index" must be a whole number from 0 to 6, not 1e+30'),
    ("an index twice", _set(["tests", 1, "index"], 0),
     ': tests[0] and tests[1] are both test 0'),
    ("3000 tests", lambda doc: doc["tests"].extend(dict(doc["tests"][0], name="t%d" % i) for i in range(3000)),
     ': field "tests" must be an array of at most 7 entries, not [{"cv":0.16649590857760171,"first_fra...'),
    ("a selection of 10**30", _set(["options", "tests"], [10**30]),
     ': field "options.tests[0]" must be a whole number from 0 to 6, not 1e+30'),
    ("a selection of 3000 tests", _set(["options", "tests"], list(range(3000))),
     ': field "options.tests" must be an array of at most 7 entries, not [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1...'),
    ("a test selected twice", _set(["options", "tests"], [1, 1]),
     ': test 1 is twice in "options.tests"'),
    ("no frames", _set(["tests", 0, "frames"], 0),
     ': field "tests[0].frames" must be a whole number from 1 to 2147483647, not 0'),
    ("a scale above 1", _set(["options", "scale"], 2),
     ': field "options.scale" must be a number above 0 and at most 1, not 2'),
    ("a repeat of 10**6", _set(["options", "repeat"], 10**6),
     ': field "options.repeat" must be a whole number from 1 to 1000, not 1000000'),
    # Format 2 holds one run a repeat; format 3 --repeat runs for each of up to 100 workers.
    ("too many runs", _set(["tests", 0, "runs_fps"], [1.0] * 1001),
     ': field "tests[0].runs_fps" must be an array of at most 1000 entries, not [1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,...'),
    ("too many runs for format 3", _in_format_3(_set(["tests", 0, "runs_fps"], [1.0] * 100001)),
     ': field "tests[0].runs_fps" must be an array of at most 100000 entries, not [1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,...'),
    ("too many frame times", _set(["tests", 0, "frame_times_ms"], [1.0] * 2001),
     ': field "tests[0].frame_times_ms" must be an array of at most 2000 entries, not [1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,...'),
    ("a width of 0", _set(["width"], 0),
     ': field "width" must be a whole number from 1 to 65535, not 0'),
]


class HostileFileTest(unittest.TestCase):
    def hostile_text(self, change):
        with open(fixture("handheld-quiet.json")) as f:
            text = f.read()
        try:
            return change(text)
        except TypeError:
            doc = json.loads(text)
            change(doc)
            return json.dumps(doc)

    def test_each_hostile_file_is_refused_naming_the_file_and_the_fault(self):
        for what, change, message in HOSTILE:
            with self.subTest(what):
                with self.assertRaises(ResultsError) as caught:
                    parse_results("dir/bad.json", self.hostile_text(change))
                # The companion's message for the file, word for word (tests/e2e/results_readers.py
                # runs such files through both).
                self.assertEqual(str(caught.exception), "dir/bad.json" + message)

    def test_the_runs_a_file_may_hold_follow_its_format_version(self):
        for version, runs in ((2, 1000), (3, 1001), (3, 100000)):
            with self.subTest(version=version, runs=runs):
                change = _set(["tests", 0, "runs_fps"], [1.0] * runs)
                text = self.hostile_text(change if version == 2 else _in_format_3(change))
                run = parse_results("dir/many.json", text)
                self.assertEqual((run.version, len(run.tests[0].runs_fps)), (version, runs))

    def test_the_command_stops_with_status_1_and_leaves_the_old_page(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        out = os.path.join(work, "report.html")
        with open(out, "w") as f:
            f.write("the old page")
        cases = [("not UTF-8", b'{"format": "bench565-results", "x": "\xff"}', "bad.json is not valid JSON\n"),
                 ("NaN", self.hostile_text(HOSTILE[2][1]).encode(), "bad.json is not valid JSON\n"),
                 ("escapes in the fault", self.hostile_text(_set(["format_version"], "\x1b[2J")).encode(),
                  'bad.json: field "format_version" must be a whole number, not "\\u001b[2J"\n')]
        for what, data, message in cases:
            with self.subTest(what):
                bad = os.path.join(work, "bad.json")
                with open(bad, "wb") as f:
                    f.write(data)
                result = report_command(fixture("handheld-quiet.json"), bad, "-o", out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("\x1b", result.stderr)
                self.assertEqual(result.stdout, "")
                with open(out) as f:
                    self.assertEqual(f.read(), "the old page")
                self.assertEqual(sorted(os.listdir(work)), ["bad.json", "report.html"])

    def test_unreadable_inputs_are_named(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(work, "screen.json"), "w") as f:
            f.write(open_text(fixture("handheld-quiet.json")))
        with open(os.path.join(work, "screen.bmp"), "wb") as f:
            f.write(b"BM not a picture")
        os.mkdir(os.path.join(work, "empty"))
        cases = [([os.path.join(work, "missing.json")], "missing.json: No such file or directory"),
                 ([os.path.join(work, "empty")], "empty: no .json file in this folder"),
                 ([os.path.join(work, "screen.json")], "screen.bmp: not a readable BMP picture")]
        for args, message in cases:
            with self.subTest(message):
                result = report_command(*args, "-o", os.path.join(work, "r.html"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(work, "r.html")))


# The files the companion command writes for a run with every field set, known and not known
# (compared byte for byte with its writer by its unit tests).
WRITTEN = os.path.join(TOOL, "..", "..", "tests", "unit", "results_files")


def _written(name):
    with open(os.path.join(WRITTEN, name)) as f:
        return json.load(f)


def _field_path(doc, key):
    """The object holding a table key's field in 'doc' (a test's in its first test), its last part
    and the field's name in messages."""
    parts = key.split("/")
    holder, name = doc, ""
    if parts[0] == "tests[]":
        holder, name, parts = doc["tests"][0], "tests[0]", parts[1:]
    for part in parts[:-1]:
        holder, name = holder[part], (name + "." if name else "") + part
    return holder, parts[-1], (name + "." if name else "") + parts[-1]


class FieldTableTest(unittest.TestCase):
    """The reader is driven by the companion command's table of fields: it takes every field the
    command writes, and refuses each field of the wrong kind, out of its range or missing."""

    def current(self):
        return [f for f in results.FIELDS if not f.until and f.kind not in ("fixed", "objects")]

    def refused(self, doc, message):
        with self.assertRaises(ResultsError) as caught:
            parse_results("w.json", json.dumps(doc))
        self.assertIn(message, str(caught.exception))

    def test_every_field_written_is_in_the_table_and_read(self):
        def leaves(value, where):
            if isinstance(value, dict):
                return set().union(*(leaves(v, where + [k]) for k, v in value.items()))
            return {"/".join(where)}
        for name in ("known.json", "unknown.json"):
            with self.subTest(name):
                doc = _written(name)
                keys = leaves({k: v for k, v in doc.items() if k != "tests"}, []) | {"tests"}
                for t in doc["tests"]:
                    keys |= {"tests[]/" + k for k in leaves(t, [])}
                # Frame times only where the run was asked for them (the known one).
                expected = {f.key for f in results.FIELDS if not f.until and (name == "known.json" or f.unknown != "omit")}
                self.assertEqual(keys, expected)
                run = parse_results(name, json.dumps(doc))
                self.assertEqual((run.version, run.cpu, run.options["tests"]), (6, doc["machine"]["cpu"], [0, 2]))
                self.assertEqual(run.worker_failures, doc["worker_failures"])
                self.assertEqual([t.failed_workers for t in run.tests], [t["failed_workers"] for t in doc["tests"]])
                self.assertEqual([t.cpu_share for t in run.tests], [t["disturbance"]["cpu_share"] for t in doc["tests"]])

    def test_each_field_of_the_wrong_kind_is_refused(self):
        for f in self.current():
            with self.subTest(f.key):
                doc = _written("known.json")
                holder, key, name = _field_path(doc, f.key)
                holder[key] = {"x": 1}
                self.refused(doc, 'field "%s" must be ' % name)

    def test_each_number_out_of_its_range_is_refused(self):
        for f in self.current():
            if f.kind not in ("whole", "number") or f.high is None:
                continue
            for value in (f.high + 1 if f.kind == "whole" else f.high * 2 + 1, -10**30):
                with self.subTest(f.key, value=value):
                    doc = _written("known.json")
                    holder, key, name = _field_path(doc, f.key)
                    holder[key] = value
                    self.refused(doc, 'field "%s" must be a %s' % (name, "whole number from" if f.kind == "whole" else "number "))

    def test_each_field_a_file_must_have_is_missed(self):
        for f in self.current():
            if not f.must:
                continue
            with self.subTest(f.key):
                doc = _written("known.json")
                holder, key, name = _field_path(doc, f.key)
                del holder[key]
                self.refused(doc, 'field "%s" is missing' % name)

    def test_a_null_is_read_where_the_table_allows_one(self):
        for f in self.current():
            with self.subTest(f.key):
                doc = _written("known.json")
                holder, key, name = _field_path(doc, f.key)
                holder[key] = None
                if f.must and f.unknown not in ("0", "-1", '""'):
                    self.refused(doc, 'field "%s" must be ' % name)
                else:
                    parse_results("w.json", json.dumps(doc))


class HostileCommandTest(unittest.TestCase):
    """The command on inputs, outputs and streams that once ended in a traceback, a hang or a
    lost file: each ends in one clear line and the right status, with nothing left behind."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.out = os.path.join(self.work, "r.html")

    def path(self, name):
        return os.path.join(self.work, name)

    def copy(self, name, doc=None):
        with open(self.path(name), "w") as f:
            json.dump(doc if doc is not None else raw("handheld-quiet.json"), f)
        return self.path(name)

    def assert_refused(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1 if status == 1 else 2, result.stderr)
        self.assertFalse(os.path.exists(self.out))
        self.assertEqual(leftovers(self.work), [])

    def test_figures_outside_the_companions_ranges_stop_the_command(self):
        hostile = dict((what, (change, message)) for what, change, message in HOSTILE)
        for what in ("interval the wrong way round", "lowest run above the highest", "fps too high for a ratio",
                     "memory too large for a float", "3000 tests", "an index of 10**30"):
            with self.subTest(what):
                doc = raw("handheld-quiet.json")
                hostile[what][0](doc)
                bad = self.copy("bad.json", doc)
                result = report_command(fixture("handheld-quiet.json"), bad, "-o", self.out, "--csv")
                self.assert_refused(result, 1, "bad.json" + hostile[what][1])

    def test_inputs_that_are_not_files_are_refused_without_waiting(self):
        fifo = self.path("nowriter.json")
        os.mkfifo(fifo)
        cases = [("/dev/zero", "cannot read /dev/zero: not a regular file or a pipe"),
                 (fifo, "nowriter.json is not valid JSON (it is empty)")]
        for path, message in cases:
            with self.subTest(path):
                self.assert_refused(report_command(fixture("handheld-quiet.json"), path, "-o", self.out), 1, message)

    def test_a_pipe_is_read_up_to_the_companions_limit(self):
        fifo = self.path("endless.json")
        os.mkfifo(fifo)
        writer = subprocess.Popen(["sh", "-c", 'exec yes "[[[[[[[[[[" > "$1"', "sh", fifo],
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(writer.wait)
        self.addCleanup(writer.kill)
        self.assert_refused(report_command(fixture("handheld-quiet.json"), fifo, "-o", self.out), 1,
                            "endless.json: larger than 16777216 bytes")

    def test_an_output_that_is_an_input_is_refused_and_the_input_kept(self):
        results = self.copy("run.json")
        before = open_text(results)
        os.symlink(results, self.path("link.html"))
        os.symlink(fixture("handheld-quiet.bmp"), self.path("screen-devices.csv"))
        cases = [(["-o", self.path("link.html")], results),
                 (["-o", self.path("screen.html"), "--csv"], "handheld-quiet.bmp")]
        for options, named in cases:
            with self.subTest(options):
                result = report_command(results, fixture("handheld-quiet.json"), *options)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("is the input", result.stderr)
                self.assertIn(named, result.stderr)
                self.assertEqual(open_text(results), before)
                self.assertEqual(leftovers(self.work), [])
        self.assertFalse(os.path.exists(self.path("screen.html")))

    def test_text_that_is_not_utf8_is_shown_escaped(self):
        name = os.fsdecode(b"caf\xe9.json")
        # A lone surrogate's escape is no UTF-8 text: the file is refused, as compare refuses it.
        bad = self.copy(name, dict(raw("handheld-quiet.json"), label="lone \ud800 surrogate"))
        result = report_command(bad, fixture("handheld-busy.json"), "-o", self.out)
        self.assert_refused(result, 1, "report.py: %s is not valid JSON\n" % os.path.join(self.work, "caf\\xe9.json"))
        bad = self.copy(name, dict(raw("handheld-quiet.json"), label="bell \x07 and C1 \x85"))
        title = os.fsdecode(b"stray \xff byte")
        result = report_command(bad, fixture("handheld-busy.json"), "-o", self.out, "--csv", "--title", title)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("baseline bell \\x07 and C1 \\x85", result.stdout)
        with open(self.out, encoding="utf-8") as f:
            text = f.read()
        for shown in ("stray \\xff byte", "caf\\xe9.json", "bell \\x07 and C1 \\x85"):
            self.assertIn(shown, text)
        self.assertEqual(leftovers(self.work), [])
        devices = read_csv(self.path("r-devices.csv"))
        self.assertEqual(devices[0]["file"], os.path.join(self.work, "caf\\xe9.json"))

    def test_charts_stay_drawable_for_many_devices_and_long_labels(self):
        doc = raw("handheld-quiet.json")
        doc["tests"] = doc["tests"][:1]
        doc["options"]["tests"] = [0]
        for i in range(70):
            doc["label"] = ("device %d " % i) + ("x" * (1 << 20) if i == 0 else "")
            self.copy("d%02d.json" % i, doc)
        result = report_command(self.work, "-o", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        page_text = open_text(self.out)
        # The overall chart, the test's and its frame times', each in two parts of at most 60 devices.
        self.assertEqual(page_text.count('<img class="chart"'), 6)
        self.assertIn("x" * (1 << 20), page_text)

    def test_a_signal_leaves_no_temporary_file_and_no_traceback(self):
        doc = raw("handheld-quiet.json")
        for i in range(70):
            doc["label"] = "device %d" % i
            self.copy("d%02d.json" % i, doc)
        outputs = [self.out] + [self.path("r-%s.csv" % table) for table in
                                ("devices", "conditions", "warnings", "tests", "overall", "frame-times")]
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                for path in outputs:
                    if os.path.exists(path):
                        os.unlink(path)
                process = subprocess.Popen([sys.executable, os.path.join(TOOL, "report.py"), self.work, "-o", self.out,
                                            "--csv"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                time.sleep(1)
                process.send_signal(sig)
                out, err = process.communicate(timeout=300)
                # Seventy devices take seconds to draw; on a machine that drew them first, or
                # when the signal came while the files were written (it waits for them), every
                # output is whole. Otherwise none was written.
                if process.returncode != 0:
                    self.assertEqual(process.returncode, 128 + sig, err)
                    self.assertEqual(err, "report.py: stopped by signal %d\n" % sig)
                written = [os.path.exists(path) for path in outputs]
                self.assertIn(written, ([True] * len(outputs), [False] * len(outputs)))
                if process.returncode == 0 or written[0]:
                    page_text = open_text(self.out)
                    self.assertTrue(page_text.startswith("<!DOCTYPE html>"))
                    self.assertTrue(page_text.rstrip().endswith("</html>"))
                self.assertEqual(leftovers(self.work), [])

    def test_a_failed_standard_output_is_one_line_after_the_page(self):
        for what, stdout in (("full", open("/dev/full", "w")), ("closed", None)):
            with self.subTest(what):
                if os.path.exists(self.out):
                    os.unlink(self.out)
                command = [sys.executable, os.path.join(TOOL, "report.py"), fixture("handheld-quiet.json"), "-o",
                           self.out]
                if stdout is None:
                    result = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + command, capture_output=True,
                                            text=True, timeout=300)
                else:
                    with stdout:
                        result = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, text=True,
                                                timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines(), ["report.py: cannot write to standard output: " + (
                    "No space left on device" if what == "full" else "Bad file descriptor")])
                self.assertTrue(open_text(self.out).startswith("<!DOCTYPE html>"))
                self.assertEqual(leftovers(self.work), [])


class ComparisonTest(unittest.TestCase):
    def test_each_fixture_is_compared_or_kept_out_for_its_differences(self):
        runs = all_runs()
        base = runs["handheld-quiet.json"]
        expected = {
            "handheld-busy.json": [],
            "handheld-html.json": [],
            "handheld-window.json": ["mode (headless in the baseline, window here)"],
            "desktop.json": ["profile (handheld in the baseline, desktop here)",
                             "resolution (320x240 in the baseline, 640x480 here)"],
            "handheld-frames10.json": ["--frames (20 in the baseline, 10 here)"],
            "handheld-altered.json": ["draculf.bin's SHA-256 (aea5658124c8... in the baseline, 4561471f9a0d... here)",
                                      "its checkpoint pictures differed (5), timed with --ignore-verify"],
            "handheld-stopped.json": ["the run was interrupted: it is incomplete"],
            "handheld-format1.json": ["mode (headless in the baseline, not recorded here)",
                                      "--frames (20 in the baseline, not recorded here)",
                                      "--scale (1 in the baseline, not recorded here)",
                                      "draculf.bin's SHA-256 (aea5658124c8... in the baseline, not recorded here)",
                                      "bunnybig.3do's SHA-256 (2c0efcc4a9fe... in the baseline, not recorded here)"],
        }
        for name, reasons in expected.items():
            with self.subTest(name):
                run = runs[name]
                self.assertEqual(comparison.differences(base, run) + comparison.own_problems(run), reasons)
        report = tables.build(list(runs.values()), base)
        kept_out = sorted(os.path.basename(w["file"]) for w in report["warnings"] if w["excluded"])
        self.assertEqual(kept_out, sorted(n for n, r in expected.items() if r))
        self.assertEqual(sorted(os.path.basename(r.path) for r in report["compared"]),
                         ["handheld-busy.json", "handheld-html.json", "handheld-quiet.json"])
        self.assertEqual({r["label"] for r in report["tests"]}, {r.label for r in report["compared"]})

    def test_a_flawed_baseline_is_warned_about_and_kept(self):
        runs = all_runs()
        base = runs["handheld-stopped.json"]
        report = tables.build([base, runs["handheld-quiet.json"]], base)
        self.assertEqual([(w["label"], w["baseline"], w["excluded"]) for w in report["warnings"]],
                         [("stopped-pc", True, False)])
        self.assertEqual(len(report["compared"]), 2)

    def test_ratio_interval_and_verdict(self):
        def figures(fps, low, high, runs=2, disturbed=False, unsettled=False, workers=2):
            return TestFigures(0, "t", 20, fps, low, high, runs_fps=[fps] * runs, disturbed=disturbed,
                               unsettled=unsettled, causes=["time-sliced"] if disturbed else [],
                               workers_fps=[fps] * max(workers, 2),
                               workers_used=[True] * workers + [False] * (2 - workers))
        def q(*logs):  # relative half-widths added in quadrature
            return math.exp(math.hypot(*[math.log(x) for x in logs]))
        cases = [  # base, other, ratio, low, high, verdict
            (figures(100, 90, 110), figures(200, 190, 210), 2.0, 2 / q(200 / 190, 1.1), 2 * q(1.05, 100 / 90),
             "faster"),
            (figures(100, 90, 110), figures(50, 45, 55), 0.5, 0.5 / q(50 / 45, 1.1), 0.5 * q(1.1, 100 / 90), "slower"),
            (figures(100, 90, 110), figures(105, 95, 115), 1.05, 1.05 / q(105 / 95, 1.1), 1.05 * q(115 / 105, 100 / 90),
             "within noise"),
            # An interval reaching below 0: the ratio's lower or upper end is unbounded.
            (figures(100, 90, 110), figures(100, -20, 220), 1.0, 0.0, q(2.2, 100 / 90), "within noise"),
            (figures(100, -5, 205), figures(100, 90, 110), 1.0, 1 / q(100 / 90, 2.05), math.inf, "within noise"),
            (figures(100, 100, 100, 1), figures(300, 300, 300, 1), 3.0, None, None, "no interval (one run)"),
            # Several runs but one counted worker: no interval either, on one side as on both;
            # two counted workers that tie give one of no width; an interval of no figure (a
            # high end of 0) is none.
            (figures(100, 100, 100, workers=1), figures(120, 120, 120, workers=1), 1.2, None, None,
             "no interval (one counted worker)"),
            (figures(100, 100, 100, workers=1), figures(120, 110, 130), 1.2, None, None,
             "no interval (one counted worker)"),
            (figures(100, 100, 100), figures(120, 110, 130), 1.2, 1.1, 1.3, "faster"),
            (figures(100, 90, 110), figures(300, 0, 0), 3.0, None, None, "no interval (none measured)"),
            # Wholly above 1, but within what two runs of one build on one machine differ by.
            (figures(100, 99, 101), figures(102, 101.5, 102.5), 1.02, 1.02 / q(102 / 101.5, 1.01),
             1.02 * q(102.5 / 102, 100 / 99), "within noise"),
            (figures(100, 99, 101), figures(95, 94.5, 95.5), 0.95, 0.95 / q(95 / 94.5, 1.01), 0.95 * q(95.5 / 95, 100 / 99),
             "slower"),
            (figures(100, 99, 101), figures(200, 190, 210, disturbed=True), 2.0, 2 / q(200 / 190, 1.01),
             2 * q(1.05, 100 / 99), "unsure: disturbed in this run (time-sliced)"),
            (figures(100, 99, 101, unsettled=True), figures(50, 45, 55), 0.5, 0.5 / q(50 / 45, 1.01),
             0.5 * q(1.1, 100 / 99), "unsure: unsettled in the baseline"),
        ]
        for base, other, value, low, high, verdict in cases:
            with self.subTest(verdict=verdict, value=value):
                r = comparison.ratio(base, other)
                self.assertAlmostEqual(r.value, value)
                if low is None:
                    self.assertIsNone(r.low)
                else:
                    self.assertAlmostEqual(r.low, low)
                    self.assertEqual(r.high, high) if high == math.inf else self.assertAlmostEqual(r.high, high)
                self.assertEqual(r.verdict, verdict)
        self.assertIsNone(comparison.ratio(figures(0, 0, 0), figures(5, 5, 5)))

    def test_format_3_figures_and_a_machine_in_another_state(self):
        doc = copy.deepcopy(raw("handheld-quiet.json"))
        doc["format_version"] = 3
        doc["sentinel_best_ms"] = 0.4
        doc["conditions"] = {"affinity": [3], "load_start": 2.5, "load_end": None, "busy_cpus_start": [0, 1],
                             "busy_cpus_end": [], "settled_seconds": 0, "warning": None}
        for t in doc["tests"]:
            t.update(typical_fps=t["fps"] * 0.9, unsettled=t["index"] == 1, disturbed=t["index"] == 2,
                     causes=["slow core"] if t["index"] == 2 else [],
                     disturbance={"cpu_share": 0.99, "sentinel_slowdown": 1.01},
                     workers_fps=[t["fps"], t["fps"] * 1.1, t["fps"] * 2], workers_used=[True, True, False])
        base = parse_results("v3.json", json.dumps(doc))
        self.assertEqual([(t.unsettled, t.disturbed) for t in base.tests[:3]],
                         [(False, False), (True, False), (False, True)])
        self.assertEqual(base.tests[2].causes, ["slow core"])
        self.assertAlmostEqual(base.tests[0].typical_fps, doc["tests"][0]["fps"] * 0.9)
        self.assertEqual(base.sentinel_best_ms, 0.4)
        # The spread between the workers that counted: 10 %, so an 8 % difference is within it:
        # no verdict, the spread named; 2 % is within noise.
        self.assertAlmostEqual(comparison.workers_spread(base.tests[0]), 0.1)
        narrow = copy.deepcopy(base.tests[0])
        narrow.fps_low, narrow.fps_high = narrow.fps * 0.999, narrow.fps * 1.001
        faster = copy.deepcopy(narrow)
        faster.fps, faster.fps_low, faster.fps_high = (x * 1.08 for x in (faster.fps, faster.fps_low, faster.fps_high))
        self.assertEqual(comparison.ratio(narrow, faster).verdict, "unsure: the workers of the baseline differ by 10.0 %")
        close = copy.deepcopy(narrow)
        close.fps, close.fps_low, close.fps_high = (x * 1.02 for x in (close.fps, close.fps_low, close.fps_high))
        self.assertEqual(comparison.ratio(narrow, close).verdict, "within noise")
        # A worker that did not count widens nothing: two within 1 %, a third left out at twice.
        narrow.workers_fps = faster.workers_fps = [narrow.fps, narrow.fps * 1.01, narrow.fps * 2]
        self.assertEqual(comparison.ratio(narrow, faster).verdict, "faster")
        self.assertEqual((base.conditions["load_start"], base.conditions["load_end"]), (2.5, None))
        self.assertEqual(base.conditions["busy_cpus_start"], [0, 1])
        doc["sentinel_best_ms"] = 0.5
        slower = parse_results("v3-slow.json", json.dumps(doc))
        r = comparison.ratio(base.tests[0], slower.tests[0], base, slower)
        self.assertEqual(r.verdict, "unsure: the calibration loop took 1.25x the baseline's")
        self.assertIn("the calibration loop took 1.25x the baseline's, no verdicts", comparison.notes(base, slower))
        doc["tests"][0]["causes"] = ["gremlins"]
        with self.assertRaisesRegex(ResultsError, r'tests\[0\]\.causes\[0\]" must be a known cause, not "gremlins"'):
            parse_results("bad.json", json.dumps(doc))
        # Format 4: the machine's kept best beside the run's, null before the machine's first run,
        # and the slow machine among the causes.
        doc["tests"][0]["causes"] = ["slow machine"]
        doc["format_version"] = 4
        for reference, expected in ((0.25, 0.25), (None, None)):
            doc["sentinel_reference_ms"] = reference
            run = parse_results("v4.json", json.dumps(doc))
            self.assertEqual(run.sentinel_reference_ms, expected)
            self.assertEqual(run.tests[0].causes, ["slow machine"])
        for bad, message in (("fast", "must be a number from 0 to 1e\\+06, not \"fast\""), (None, "is missing")):
            if bad is None:
                del doc["sentinel_reference_ms"]
            else:
                doc["sentinel_reference_ms"] = bad
            with self.assertRaisesRegex(ResultsError, r'"sentinel_reference_ms" ' + message):
                parse_results("bad.json", json.dumps(doc))

    def test_geometric_mean_over_the_shared_tests(self):
        runs = all_runs()
        base, html = runs["handheld-quiet.json"], runs["handheld-html.json"]
        by_name = {t.name: t.fps for t in base.tests}
        ratios = [t.fps / by_name[t.name] for t in html.tests]
        mean, count = comparison.geometric_mean(base, html)
        self.assertEqual(count, 3)
        self.assertAlmostEqual(mean, (ratios[0] * ratios[1] * ratios[2]) ** (1 / 3))
        self.assertEqual(comparison.geometric_mean(base, base), (1.0, 7))


class BaselineAndGroupsTest(unittest.TestCase):
    def test_the_default_baseline(self):
        runs = all_runs()
        ordered = [runs[n] for n in sorted(runs)]
        cases = [  # files named on the command line (not in a folder), the baseline, how it was chosen
            (set(), "handheld-busy.json", "the first complete run of the handheld profile, headless most runs share"),
            ({fixture("handheld-html.json")}, "handheld-html.json", "the first file named"),
            # A file named that is not fit to be a baseline is still the one asked for.
            ({fixture("handheld-stopped.json")}, "handheld-stopped.json", "the first file named"),
        ]
        for named, expected, why in cases:
            with self.subTest(expected):
                base, reason = groups.default_baseline(ordered, named)
                self.assertEqual((os.path.basename(base.path), reason), (expected, why))
        # Where the most common profile and mode has one sound run (complete, pictures right).
        few = [runs[n] for n in ("desktop.json", "handheld-stopped.json", "handheld-altered.json", "handheld-quiet.json")]
        self.assertEqual(groups.default_baseline(few, set()),
                         (runs["handheld-quiet.json"], "the only complete run of the handheld profile, headless most "
                                                       "runs share"))

    def test_a_tie_between_groups_goes_to_the_group_whose_first_run_comes_first(self):
        runs = all_runs()
        desktop, window = runs["desktop.json"], runs["handheld-window.json"]
        second_desktop, second_window = copy.deepcopy(desktop), copy.deepcopy(window)
        second_desktop.path, second_window.path = "second-desktop.json", "second-window.json"
        cases = [  # the runs in order, the group of the baseline chosen
            ([desktop, window], "desktop profile, headless"),
            ([window, desktop], "handheld profile, window"),
            ([window, desktop, second_desktop, second_window], "handheld profile, window"),
            ([desktop, window, second_window, second_desktop], "desktop profile, headless"),
            # Not a tie: the group with more runs, wherever its first run is.
            ([window, desktop, second_desktop], "desktop profile, headless"),
        ]
        for ordered, title in cases:
            with self.subTest([r.path for r in ordered]):
                base, reason = groups.default_baseline(ordered, set())
                self.assertEqual(groups.group_title(groups.group_key(base)), title)
                self.assertIs(base, ordered[[groups.group_key(r) for r in ordered].index(groups.group_key(base))])
                self.assertIn(title, reason)

    def test_the_command_takes_the_first_file_named_then_the_most_common_group(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        out = os.path.join(work, "r.html")
        for args, label in (([FIXTURES], "busy-pc"), ([FIXTURES, fixture("handheld-html.json")], '<script>'),
                            ([fixture("desktop.json"), FIXTURES], "quiet-pc (desktop.json)")):
            with self.subTest(args=args):
                result = report_command(*args, "-o", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(", baseline " + label, result.stdout)

    def test_each_profile_and_mode_is_a_group_with_a_baseline_of_its_own(self):
        runs = all_runs()
        ordered = [runs[n] for n in sorted(runs)]
        found = tables.build_groups(ordered, runs["handheld-quiet.json"], set())
        self.assertEqual([(g["title"], os.path.basename(g["baseline"].path), len(g["runs"])) for g in found],
                         [("handheld profile, headless", "handheld-quiet.json", 6),
                          ("desktop profile, headless", "desktop.json", 1),
                          ("handheld profile, mode not recorded", "handheld-format1.json", 1),
                          ("handheld profile, window", "handheld-window.json", 1)])
        for g in found[1:]:
            self.assertEqual(g["report"]["warnings"], [], g["title"])
            self.assertEqual(len(g["report"]["tests"]), len(g["baseline"].tests), g["title"])


def _edited(run, **machine):
    other = copy.deepcopy(run)
    other.machine.update(machine)
    if "cpu" in machine:
        other.cpu = machine["cpu"]
    other.label = "edited"
    return other


def _cells(html, heading):
    """The rows of the table after the heading, as lists of (class, text) per cell."""
    import re
    table = html.split("<h2>%s</h2>" % heading, 1)[1].split("</table>", 1)[0]
    rows = []
    for row in re.findall(r"<tr[^>]*>(.*?)</tr>", table, re.S)[1:]:
        rows.append(re.findall(r'<td(?: class="([^"]*)")?>(.*?)</td>', row, re.S))
    return rows


class LayoutTest(unittest.TestCase):
    def page_of(self, *runs):
        """The page of copies of the runs, the first the baseline, without results screens."""
        runs = copy.deepcopy(list(runs))
        for run in runs:
            run.bmp_path = None
        return page.render("t", runs, tables.build_groups(runs, runs[0], set()), {}, "now")

    def test_every_differing_cell_of_the_devices_and_builds_is_marked(self):
        runs = all_runs()
        base = runs["handheld-quiet.json"]
        other = _edited(runs["handheld-busy.json"], cpu="Other CPU", cores=4)
        other.build = dict(other.build, compiler="GNU 99")
        html = self.page_of(base, other)
        devices = _cells(html, "Devices")
        self.assertEqual([c for c, _ in devices[0]], [""] * len(devices[0]), "the baseline's row is never marked")
        marked = [i for i, (css, _) in enumerate(devices[1]) if css == "differs"]
        self.assertEqual(marked, [1, 2], devices[1])  # CPU, cores
        builds = _cells(html, "Builds")
        self.assertEqual([i for i, (css, _) in enumerate(builds[1]) if css == "differs"], [1], builds[1])
        # The same device again: nothing marked but the conditions the runs differ in.
        html = self.page_of(base, _edited(base))
        for heading in ("Devices", "Builds"):
            self.assertNotIn("differs", "".join(c for row in _cells(html, heading) for c, _ in row), heading)

    def test_unknown_values_are_shown_as_unknown(self):
        runs = all_runs()
        base = _edited(runs["handheld-quiet.json"], cpu_min_khz=None, cpu_max_khz=1800000, memory_bytes=None)
        base.label = "base"
        other = _edited(runs["handheld-busy.json"], cpu_min_khz=600000, cpu_max_khz=None, cores=None)
        rows = tables.build([base, other], base)["devices"]
        self.assertEqual([r["cpu_frequency"] for r in rows], ["unknown..1800 MHz", "600..unknown MHz"])
        self.assertEqual((rows[0]["memory"], rows[1]["cores"]), (None, None))
        html = self.page_of(base, other)
        devices = _cells(html, "Devices")
        self.assertEqual(devices[0][3], ("", page.UNKNOWN))  # memory
        self.assertEqual(devices[1][2], ("differs", page.UNKNOWN))  # cores
        self.assertNotIn("0..1800", html)
        csv_rows = list(csv.DictReader(tables.csv_texts(tables.build_groups([base, other], base, set()),
                                                        "x.html")["x-devices.csv"].splitlines()))
        self.assertEqual((csv_rows[0]["memory"], csv_rows[1]["cores"]), ("", ""))

    def test_the_summary_comes_first_with_numbers_and_plurals_right(self):
        runs = all_runs()
        quiet, busy, html_run = runs["handheld-quiet.json"], runs["handheld-busy.json"], runs["handheld-html.json"]
        stopped = runs["handheld-stopped.json"]
        mean = comparison.geometric_mean(busy, quiet)[0]
        cases = [  # runs (the baseline first), the summary line, the warning's sentence or None
            ([busy, quiet, html_run, stopped],
             "3 devices, baseline <b>busy-pc</b>; fastest <b>quiet-pc (handheld-quiet.json)</b>, %.2fx the baseline; "
             "1 file not compared (below)." % mean,
             "1 file cannot be compared fairly with the baseline and is kept out"),
            ([quiet, busy], "2 devices, baseline <b>quiet-pc (handheld-quiet.json)</b>; the baseline is the fastest; "
             "slowest <b>busy-pc</b>, %.2fx the baseline." % (1 / mean), None),
            ([stopped, quiet], None, "Every file is compared, but the baseline's own figures are flawed."),
            ([quiet], "1 device, baseline <b>quiet-pc (handheld-quiet.json)</b>; no other device to compare it with.",
             None),
        ]
        for group, summary, warning in cases:
            with self.subTest(summary or warning):
                html = self.page_of(*group)
                if summary:
                    self.assertIn('<p class="summary">%s</p>' % summary, html)
                if warning:
                    self.assertIn(warning, html)
                else:
                    self.assertNotIn("Not compared fairly", html)
                # The summary, then the overall chart, before any warning or other table.
                order = [html.find(t) for t in ('class="summary"', 'id="group0-overall"', "Not compared fairly",
                                                "<h2>Frames per second", "<h2>Devices</h2>")]
                present = [i for i in order if i >= 0]
                self.assertEqual(present, sorted(present), order)
        self.assertNotIn("0 of the files", self.page_of(stopped, quiet))

    def test_a_single_run_is_shown_without_interval_or_variation(self):
        runs = all_runs()
        one = copy.deepcopy(runs["handheld-format1.json"])
        html = self.page_of(one)
        rows = _cells(html, "Frames per second, test by test")
        self.assertEqual(len(rows), len(one.tests))
        for row in rows:
            self.assertEqual([text for _, text in row[2:5]], ["-", "-", "-"], row)


def _format_6(label, cluster=(1, [4, 5, 6, 7], "Cortex-A76", 408000, 2400000), clock=(2390.0, 2371.0, 2398.0),
              reference=2395.0, seen=None):
    """A run of format 6, the file the companion writes of a fixed run (tests 0 and 2) with a
    passed check, every test finished and settled: pinned to 'cluster' (index, CPUs, kind, kHz
    range; None: every CPU) of a big.LITTLE phone, with its measured clock (best, lowest,
    highest) and kept best, and what the passes of test 0 saw: (causes, passes left out, texts)."""
    doc = _written("known.json")
    doc["format_version"] = 6
    doc.update(complete=True, worker_failures=[], verification={"result": "passed", "checkpoints_differing": 0})
    index, cpus, kind, low, high = cluster or (None, list(range(8)), "all", None, None)
    doc.update(label=label, cluster={"index": index, "cpus": cpus, "core_kind": kind, "min_khz": low, "max_khz": high,
                                     "capacity": None},
               clusters=["CPUs 0-3, Cortex-A55, 408-1800 MHz", "CPUs 4-7, Cortex-A76, 408-2400 MHz"],
               worker_cpus=["5", "4-5"],
               clock={"best_mhz": clock[0], "low_mhz": clock[1], "high_mhz": clock[2], "reference_mhz": reference},
               heat={"zones_start": [], "zones_end": [], "firmware": []})
    for t in doc["tests"]:
        t.update(clock_low_mhz=clock[1], clock_high_mhz=clock[2], workers_clock_mhz=[clock[0]] * len(t["workers_fps"]),
                 seen=[], causes=[], disturbed=False, unsettled=False, failed_workers=[])
        t["disturbance"]["runs_left_out"] = 0
    if seen:
        causes, left_out, texts = seen
        t = next(t for t in doc["tests"] if t["index"] == 0)
        t.update(causes=causes, seen=texts)
        t["disturbance"]["runs_left_out"] = left_out
    run = parse_results(label + ".json", json.dumps(doc))
    run.label = label
    return run


def _format_5(label):
    """The run of _format_6 as a file of format 5 records it: no cluster, no measured clock."""
    doc = _written("known.json")
    doc.update(format_version=5, label=label, complete=True, worker_failures=[],
               verification={"result": "passed", "checkpoints_differing": 0})
    doc.setdefault("sentinel_best_ms", 0.375)
    doc.setdefault("sentinel_reference_ms", None)
    for key in ("cluster", "clusters", "worker_cpus", "clock", "heat"):
        doc.pop(key, None)
    for t in doc["tests"]:
        for key in ("clock_low_mhz", "clock_high_mhz", "workers_clock_mhz", "seen"):
            t.pop(key, None)
        t["disturbance"].setdefault("sentinel_slowdown", 1.0)
        t.update(causes=[], disturbed=False, unsettled=False, failed_workers=[])
    run = parse_results(label + ".json", json.dumps(doc))
    run.label = label
    return run


class DeviceAndClockTest(unittest.TestCase):
    """Files of format 6: the cluster and the measured clocks in the devices and conditions
    tables and their CSV files, what the passes saw among the warnings, and runs on another
    cluster kept out."""

    SEEN = (["clock drop", "throttled"], 2, [
        "worker 1 pass 2: kernel clock 1200 MHz, 50 % of the 2400 MHz it showed",
        "worker 0 pass 1: bigcore0-thermal at 86.0 \u00b0C, above its passive trip 85.0 \u00b0C <b>",
        "worker 3: clock 3980 MHz, 4.3 % below the test's best 4160 MHz: left out"])

    def build(self, *runs):
        runs = list(runs)
        for run in runs:
            run.bmp_path = None
        found = tables.build_groups(runs, runs[0], set())
        html = page.render("t", runs, found, {}, "now")
        return found[0]["report"], html, tables.csv_texts(found, "x.html")

    def test_the_cluster_and_the_clocks_are_shown(self):
        old = _format_5("old")
        report, html, texts = self.build(_format_6("phone"),
                                         _format_6("phone-again", clock=(2301.5, 2290.0, 2310.0),
                                                   reference=None), old)
        self.assertEqual([r["cluster"] for r in report["devices"]],
                         ["1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz"] * 2 + [None])
        # The devices' table: after the CPU frequency (the 7th column), the cluster (marked where it
        # differs from the baseline's) and the workers' CPUs (never marked).
        self.assertIn("<th>CPU frequency</th><th>cluster</th><th>workers on CPUs</th>", html)
        self.assertEqual([row[7:9] for row in _cells(html, "Devices")],
                         [[("", "1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz"), ("", "5, 4-5")],
                          [("", "1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz"), ("", "5, 4-5")],
                          [("differs", page.UNKNOWN), ("", page.UNKNOWN)]])
        # The conditions' last column: the measured clock.
        self.assertEqual([row[-1] for row in _cells(html, "Run conditions")],
                         [("", "best 2390 MHz (2371-2398), kept best 2395"), ("", "best 2302 MHz (2290-2310)"),
                          ("", page.UNKNOWN)])
        # A group of files before format 6 has no such columns.
        html = self.build(_format_5("old"), _format_5("older"))[1]
        for heading in ("<th>cluster</th>", "<th>measured clock</th>", "<th>workers on CPUs</th>"):
            self.assertNotIn(heading, html)
        devices_csv = list(csv.DictReader(texts["x-devices.csv"].splitlines()))
        self.assertEqual([(r["cluster"], r["worker_cpus"]) for r in devices_csv],
                         [("1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz", "5, 4-5")] * 2 + [("", "")])
        conditions_csv = list(csv.DictReader(texts["x-conditions.csv"].splitlines()))
        self.assertEqual([(r["clock_best_mhz"], r["clock_low_mhz"], r["clock_high_mhz"], r["clock_reference_mhz"])
                          for r in conditions_csv],
                         [("2390", "2371", "2398", "2395"), ("2301.5", "2290", "2310", ""), ("", "", "", "")])
        tests_csv = list(csv.DictReader(texts["x-tests.csv"].splitlines()))
        self.assertEqual({(r["label"], r["clock_low_mhz"], r["clock_high_mhz"]) for r in tests_csv},
                         {("phone", "2371", "2398"), ("phone-again", "2290", "2310"), ("old", "", "")})
        # Clocks 3.7 % apart: no verdicts, as compare says.
        self.assertIn("the machines ran at different clocks (2.39 and 2.30 GHz, 3.7 %), no verdicts",
                      report["conditions"][1]["notes"])
        self.assertEqual({r["verdict"] for r in report["tests"] if r["label"] == "phone-again"},
                         {"unsure: the machines ran at different clocks (2.39 and 2.30 GHz, 3.7 %)"})
        # A run on every CPU is named so.
        every = _format_6("every", cluster=None)
        self.assertEqual(tables.build([every], every)["devices"][0]["cluster"], "every CPU (not pinned)")

    def test_what_the_passes_saw_is_shown_beside_the_warnings(self):
        quiet = _format_6("phone")
        flagged = _format_6("phone-hot", seen=self.SEEN)
        report, html, texts = self.build(quiet, flagged)
        line = "0 Blitting Test: 2 passes left out of the figure (clock drop, throttled): " + "; ".join(self.SEEN[2])
        self.assertEqual(report["seen"], [{"label": "phone-hot", "file": "phone-hot.json", "baseline": False,
                                           "lines": [line]}])
        # Compared all the same: no warning of a run kept out, in the page or the CSV files.
        self.assertEqual((report["warnings"], len(report["compared"])), ([], 2))
        self.assertNotIn("Not compared fairly", html)
        self.assertEqual(list(csv.DictReader(texts["x-warnings.csv"].splitlines())), [])
        block = html.split("<h2>Passes and workers left out</h2>", 1)[1].split("</div>", 1)[0]
        self.assertIn("<b>phone-hot</b> (phone-hot.json):", block)
        self.assertIn("0 Blitting Test: 2 passes left out of the figure (clock drop, throttled): worker 1 pass 2: kernel "
                      "clock 1200 MHz, 50 % of the 2400 MHz it showed; worker 0 pass 1: bigcore0-thermal at "
                      "86.0 \u00b0C, above its passive trip 85.0 \u00b0C &lt;b&gt;; worker 3: clock 3980 MHz", block)
        # The tests' CSV file has each test's causes and texts.
        rows = {(r["label"], r["test"]): r for r in csv.DictReader(texts["x-tests.csv"].splitlines())}
        self.assertEqual((rows["phone-hot", "Blitting Test"]["causes"], rows["phone-hot", "Blitting Test"]["seen"]),
                         ("clock drop; throttled", "; ".join(self.SEEN[2])))
        self.assertEqual((rows["phone", "Blitting Test"]["causes"], rows["phone", "Blitting Test"]["seen"]), ("", ""))
        # Workers left out with no pass flagged; a test disturbed in every pass; an old file's
        # causes without texts.
        cases = [((["clock drop"], 0, ["worker 3: clock 3980 MHz, 4.3 % below: left out"]),
                  "0 Blitting Test: workers left out of the figure (clock drop): worker 3: clock 3980 MHz, 4.3 % below: "
                  "left out"),
                 (([], 0, ["worker 3: clock 3980 MHz: left out"]),
                  "0 Blitting Test: workers left out of the figure: worker 3: clock 3980 MHz: left out")]
        for seen, want in cases:
            with self.subTest(want):
                run = _format_6("p", seen=seen)
                self.assertEqual(tables.build([quiet, run], quiet)["seen"][0]["lines"], [want])
        old = _format_5("old")
        old.tests[1].disturbed, old.tests[1].causes = True, ["time-sliced", "slow core"]
        self.assertEqual(tables.build([old], old)["seen"],
                         [{"label": "old", "file": "old.json", "baseline": True,
                           "lines": ["2 Rotozoomer: DISTURBED, every pass flagged (time-sliced, slow core)"]}])
        # Nothing seen, no block.
        self.assertNotIn("Passes and workers left out", self.build(quiet, _format_6("b"))[1])

    def test_a_run_on_another_cluster_is_not_compared(self):
        big = _format_6("big")
        cases = [("another core kind", (0, [0, 1, 2, 3], "Cortex-A55", 408000, 1800000),
                  "CPUs 0-3, Cortex-A55, 408-1800 MHz"),
                 ("other CPUs", (1, [4, 5], "Cortex-A76", 408000, 2400000), "CPUs 4-7, Cortex-A76, 408-2400 MHz"),
                 ("another clock range", (1, [4, 5, 6, 7], "Cortex-A76", 408000, 2208000),
                  "CPUs 4-7, Cortex-A76, 408-2400 MHz"),
                 ("every CPU", None, "every CPU (not pinned)")]
        for what, cluster, text in cases:
            with self.subTest(what):
                other = _format_6("other", cluster=cluster)
                self.assertEqual(comparison.differences(big, other),
                                 ["the cluster (CPUs 4-7, Cortex-A76, 408-2400 MHz in the baseline, %s here)" % text])
                report = tables.build([big, other], big)
                self.assertEqual([(w["label"], w["excluded"]) for w in report["warnings"]], [("other", True)])
                self.assertEqual(report["compared"], [big])
        # Files before format 6 record no cluster: not compared on it.
        old = _format_5("old")
        self.assertEqual(comparison.differences(big, old), [])
        self.assertEqual(comparison.differences(old, big), [])
        self.assertEqual(comparison.differences(big, _format_6("same")), [])


class PageTest(unittest.TestCase):
    def test_text_from_files_is_shown_literally(self):
        runs = all_runs()
        base = copy.deepcopy(runs["handheld-quiet.json"])
        other = copy.deepcopy(runs["handheld-html.json"])
        # Unescaped, the two dollars would make matplotlib parse a broken formula and fail.
        other.label = 'a\x1b[31m$\\frac{1}{$ <img src=x onerror=alert(1)>'
        other.tests[0].name = "</table><script>x</script>"
        base.tests[0].name = other.tests[0].name
        base.cpu = "cpu & <co>"
        base.bmp_path = None
        found = tables.build_groups([base, other], base, set())
        html = page.render("<title>", [base, other], found, {}, "now")
        self.assertNotIn("<script>", html)
        self.assertNotIn("<img src=x", html)
        self.assertNotIn("\x1b", html)
        self.assertIn("a\\x1b[31m$\\frac{1}{$ &lt;img src=x onerror=alert(1)&gt;", html)
        self.assertIn("&lt;/table&gt;&lt;script&gt;x&lt;/script&gt;", html)
        self.assertIn("cpu &amp; &lt;co&gt;", html)
        self.assertIn("<h1>&lt;title&gt;</h1>", html)

    def test_csv_cells_from_files_are_never_formulas(self):
        runs = all_runs()
        base = copy.deepcopy(runs["handheld-quiet.json"])
        other = copy.deepcopy(runs["handheld-html.json"])
        other.label = '=HYPERLINK("http://x","y")'
        base.cpu = "@SUM(A1)"
        texts = tables.csv_texts(tables.build_groups([base, other], base, set()), "out.html")
        cells = [cell for text in texts.values() for row in csv.reader(text.splitlines()) for cell in row]
        self.assertIn("'=HYPERLINK(\"http://x\",\"y\")", cells)
        self.assertIn("'@SUM(A1)", cells)
        self.assertFalse([c for c in cells if c[:1] in ("=", "+", "@")], "a cell that a spreadsheet runs")
        # Figures stay numbers, negative ones included.
        self.assertEqual(tables._cell(-3), "-3")
        self.assertEqual(tables._cell(-0.5), "-0.5")

    def test_the_page_and_csv_files_hold_the_figures(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        out = os.path.join(work, "cmp.html")
        result = report_command(FIXTURES, "--baseline", "handheld-quiet.json", "--csv", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("9 results files in 4 groups, baseline quiet-pc (handheld-quiet.json), 3 not compared",
                      result.stdout)
        names = ["cmp-conditions.csv", "cmp-devices.csv", "cmp-frame-times.csv", "cmp-overall.csv", "cmp-tests.csv",
                 "cmp-warnings.csv", "cmp.html"]
        self.assertEqual(sorted(os.listdir(work)), names)
        with open(out) as f:
            html = f.read()
        self.assertNotIn("http://", html.replace("http://www.w3.org", ""))
        self.assertNotIn("https://", html)
        all_rows = read_csv(os.path.join(work, "cmp-tests.csv"))
        # Each other profile and mode in a group of its own, its single device's figures shown.
        self.assertEqual({(r["group"], r["label"]) for r in all_rows if r["group"] != "handheld profile, headless"},
                         {("handheld profile, window", "window-pc"), ("desktop profile, headless", "quiet-pc (desktop.json)"),
                          ("handheld profile, mode not recorded", "handheld-format1")})
        rows = [r for r in all_rows if r["group"] == "handheld profile, headless"]
        compared = {"quiet-pc (handheld-quiet.json)": "handheld-quiet.json", "busy-pc": "handheld-busy.json",
                    '<script>alert("x")</script> & <b>"bold"</b>': "handheld-html.json"}
        self.assertEqual({r["label"] for r in rows}, set(compared))
        base = {t["name"]: t for t in raw("handheld-quiet.json")["tests"]}
        for label, name in compared.items():
            for t in raw(name)["tests"]:
                row = next(r for r in rows if r["label"] == label and r["test"] == t["name"])
                self.assertAlmostEqual(float(row["fps"]), t["fps"], delta=1e-9 * t["fps"])
                self.assertAlmostEqual(float(row["ratio"]), t["fps"] / base[t["name"]]["fps"], places=8)
                self.assertIn("<td class=\"n\">%.1f</td>" % t["fps"], html)
        self.assertIn("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &lt;b&gt;&quot;bold&quot;&lt;/b&gt;", html)
        warnings = {os.path.basename(r["file"]): r for r in read_csv(os.path.join(work, "cmp-warnings.csv"))}
        self.assertEqual(sorted(warnings), ["handheld-altered.json", "handheld-frames10.json", "handheld-stopped.json"])
        self.assertIn("--frames (20 in the baseline, 10 here)", warnings["handheld-frames10.json"]["reasons"])
        times = read_csv(os.path.join(work, "cmp-frame-times.csv"))
        self.assertEqual({r["label"] for r in times}, {"quiet-pc (handheld-quiet.json)", "busy-pc"})
        # The overall chart, 7 charts of frames per second and 7 of frame times for the group that
        # compares devices; tables only for the groups of one device; the results screen.
        self.assertEqual(html.count('src="data:image/png;base64,'), 1 + 7 + 7 + 1)

    def test_usage_errors_exit_2_and_write_nothing(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        q = fixture("handheld-quiet.json")
        cases = [([], "the following arguments are required: RESULTS"),
                 ([q, "-o", os.path.join(work, "r.txt")], "must end in .html"),
                 ([q, "-o", os.path.join(work, "no", "r.html")], "cannot write into"),
                 ([q, "--frobnicate"], "unrecognized arguments: --frobnicate"),
                 ([FIXTURES, "--baseline", "quiet-pc"], "--baseline quiet-pc names 2 runs"),
                 ([FIXTURES, "--baseline", "nobody"], "--baseline nobody is none of the runs"),
                 ([q, "--title", " "], "--title needs some text")]
        for args, message in cases:
            with self.subTest(message):
                result = report_command(*args, cwd=work)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(os.listdir(work), [])

    def test_the_page_is_written_whole_through_a_temporary_file(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        result = report_command(fixture("handheld-quiet.json"), fixture("handheld-busy.json"), cwd=work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(work), ["report.html"])
        with open(os.path.join(work, "report.html")) as f:
            self.assertTrue(f.read().rstrip().endswith("</html>"))
        self.assertEqual(os.stat(os.path.join(work, "report.html")).st_mode & 0o777, 0o666 & ~_umask())


class FailedHostTest(unittest.TestCase):
    """The HOST.failed files a fleet run leaves beside the results of the hosts that gave none."""

    def folder_with(self, failures):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        results = os.path.join(work, "results")
        os.mkdir(results)
        shutil.copy(fixture("handheld-quiet.json"), results)
        shutil.copy(fixture("handheld-busy.json"), results)
        for name, data in failures.items():
            with open(os.path.join(results, name), "wb") as f:
                f.write(data)
        return work, results

    def test_each_failed_host_is_named_with_its_reason(self):
        cases = [  # file, its bytes, the host and reason shown on the page
            ("pi4.failed", b"unreachable (reading the facts): Connection refused\n", "pi4",
             "unreachable (reading the facts): Connection refused"),
            ("rock<5>.failed", b"verify handheld failed (status 1):\n  9 of 21 checkpoints differ\n", "rock&lt;5&gt;",
             "verify handheld failed (status 1): / 9 of 21 checkpoints differ"),
            ("odd.failed", b"bad \xff byte \x1b[31m <script>", "odd", "bad \\xff byte \\x1b[31m &lt;script&gt;"),
            ("long.failed", b"x" * 70000, "long", "x" * 65536 + " ... (cut: the record holds more than 65536 bytes)"),
            ("quiet.failed", b"\n", "quiet", "no reason given"),
        ]
        work, results = self.folder_with({c[0]: c[1] for c in cases})
        out = os.path.join(work, "r.html")
        result = report_command(results, "--csv", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 results files in 1 group, baseline busy-pc, 0 not compared, 5 hosts failed", result.stdout)
        html = open_text(out)
        block = html[html.index('<div class="warnings"'):]
        block = block[:block.index("</div>")]
        self.assertIn("5 hosts failed and gave no results.", block)
        for name, _, host, reason in cases:
            with self.subTest(name):
                self.assertIn("the host <b>%s</b> (%s) failed, no results:<ul><li>%s</li></ul>" % (
                    host, page.esc(os.path.join(results, name)), reason), block)
        rows = {r["label"]: r for r in read_csv(os.path.join(work, "r-warnings.csv"))}
        self.assertEqual(set(rows), {"pi4", "rock<5>", "odd", "long", "quiet"})
        self.assertEqual((rows["pi4"]["excluded"], rows["pi4"]["baseline"]), ("yes", "no"))
        self.assertEqual(rows["pi4"]["reasons"], "unreachable (reading the facts): Connection refused")
        # The good hosts are compared as before.
        tests = read_csv(os.path.join(work, "r-tests.csv"))
        self.assertEqual({r["label"] for r in tests}, {"busy-pc", "quiet-pc"})

    def test_a_failed_host_with_a_results_file_has_incomplete_results(self):
        # busy-pc's run was stopped (its file fetched), pi4 gave none.
        work, results = self.folder_with({"busy-pc.failed": b"run handheld stopped by signal 15 (SIGTERM, status 143)\n",
                                          "pi4.failed": b"unreachable (reading the facts): Connection refused\n"})
        out = os.path.join(work, "r.html")
        result = report_command(results, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        html = open_text(out)
        block = html[html.index('<div class="warnings"'):]
        block = block[:block.index("</div>")]
        self.assertIn("1 host failed and gave no results. 1 host failed, its results incomplete.", block)
        self.assertIn("the host <b>busy-pc</b> (%s) failed, its results incomplete:<ul><li>run handheld stopped by signal 15"
                      % page.esc(os.path.join(results, "busy-pc.failed")), block)
        self.assertIn("the host <b>pi4</b> (%s) failed, no results:" % page.esc(os.path.join(results, "pi4.failed")), block)

    def test_only_folders_are_searched_and_a_bad_record_is_named(self):
        work, results = self.folder_with({"pi4.failed": b"down\n"})
        out = os.path.join(work, "r.html")
        # The files named alone: no failure is read.
        result = report_command(os.path.join(results, "handheld-quiet.json"), os.path.join(results, "handheld-busy.json"),
                                "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("failed", result.stdout)
        self.assertNotIn('id="warnings"', open_text(out))
        # A .failed name that is a folder is named in the page as a record that cannot be read;
        # the page is made all the same (tests/e2e/report_failure_records.py: more of them).
        os.mkdir(os.path.join(results, "rock5.failed"))
        os.unlink(out)
        result = report_command(results, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 hosts failed", result.stdout)
        self.assertIn("the host <b>rock5</b> (%s) failed, no results:<ul><li>unreadable failure record: a folder</li>"
                      % os.path.join(results, "rock5.failed"), open_text(out))


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


# Runs of the format written now (make-fixtures.sh, latest/): a quiet core, and the same core
# shared with two busy loops, every test of it disturbed (time-sliced).
LATEST = os.path.join(FIXTURES, "latest")


def latest(name):
    return os.path.join(LATEST, name)


def _summary_of(html):
    import re
    return re.search(r'<p class="summary">(.*?)(?: <span class="note">.*?)?</p>', html, re.S).group(1)


def _svg_texts(svg):
    """The texts of an SVG picture, in order, as matplotlib writes them (a line each)."""
    import html as markup
    import re
    return [markup.unescape(t) for t in re.findall(r"<text[^>]*>([^<]*)</text>", svg.decode("utf-8"))]


def _pictures(html):
    """The page's pictures, decoded, in order: (alt text, bytes)."""
    import base64
    import re
    return [(alt, base64.b64decode(data)) for alt, data in
            re.findall(r'<img class="chart" alt="([^"]*)" src="data:image/[^;]+;base64,([^"]+)">', html)]


def _head(html, heading):
    """The headings of the table after the heading."""
    import re
    table = html.split("<h2>%s</h2>" % heading, 1)[1].split("</tr>", 1)[0]
    return re.findall(r"<th>(.*?)</th>", table)


class FirstScreenTest(unittest.TestCase):
    """The first line and the charts show only what the verdicts stand behind."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def written(self, name, source, label, edit=None):
        """A copy of a latest/ fixture with its label, edited by edit(doc) where given."""
        doc = json.loads(open_text(latest(source)))
        doc["label"] = label
        if edit:
            edit(doc)
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            json.dump(doc, f)
        return path

    def page(self, *paths):
        out = os.path.join(self.work, "page.html")
        result = report_command(*paths, "-o", out, "--csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        return open_text(out)

    def test_the_first_line_names_a_device_whose_verdicts_are_withheld_as_unsure(self):
        quiet, sliced = latest("quiet.json"), latest("time-sliced.json")
        disturbed = [t for t in raw(os.path.join("latest", "time-sliced.json"))["tests"] if t["disturbed"]]
        self.assertEqual(len(disturbed), 7, "the fixture's busy run is disturbed in every test")
        self.assertFalse(any(t["disturbed"] or t["unsettled"] for t in raw(os.path.join("latest", "quiet.json"))["tests"]))

        def faster(doc):  # the same run, every figure 1.2 times higher
            for t in doc["tests"]:
                for key in ("fps", "fps_low95", "fps_high95", "typical_fps", "fps_min", "fps_max"):
                    t[key] *= 1.2
                t["workers_fps"] = [w * 1.2 for w in t["workers_fps"]]
                t["runs_fps"] = [r * 1.2 for r in t["runs_fps"]]

        def one_unsettled(doc):
            doc["tests"][6]["unsettled"] = True

        fast = self.written("fast.json", "quiet.json", "fast", faster)
        half = self.written("half.json", "quiet.json", "half", one_unsettled)
        cases = [  # the files, the baseline first; the first line
            ([quiet, sliced], "2 devices, baseline <b>quiet</b>; unsure, not ranked: <b>time-sliced</b> (disturbed in "
                              "this run (time-sliced) in 7 of 7 tests)."),
            ([sliced, quiet], "2 devices, baseline <b>time-sliced</b>; unsure, not ranked: <b>quiet</b> (disturbed in "
                              "the baseline (time-sliced) in 7 of 7 tests)."),
            ([quiet, sliced, fast], "3 devices, baseline <b>quiet</b>; fastest <b>fast</b>, 1.20x the baseline; unsure, "
                                    "not ranked: <b>time-sliced</b> (disturbed in this run (time-sliced) in 7 of 7 "
                                    "tests)."),
            ([quiet, half], "2 devices, baseline <b>quiet</b>; unsure, not ranked: <b>half</b> (unsettled in this run "
                            "in 1 of 7 tests)."),
            ([fast, quiet], "2 devices, baseline <b>fast</b>; the baseline is the fastest; slowest <b>quiet</b>, 0.83x "
                            "the baseline."),
        ]
        for paths, line in cases:
            with self.subTest(line):
                html = self.page(*paths)
                self.assertEqual(_summary_of(html), line)
                # The overall table says the same beside the mean, and the CSV file too.
                overall = {r["label"]: r["unsure"] for r in read_csv(os.path.join(self.work, "page-overall.csv"))}
                named = re.findall(r"<b>([^<]*)</b> \(([^)]*\)?[^)]*)\)", line.split("not ranked: ")[-1]) \
                    if "not ranked" in line else []
                self.assertEqual(len(named), line.count("not ranked"))
                for label, why in named:
                    self.assertEqual(overall[label], "unsure: " + why)
                    self.assertIn("<td>unsure: %s</td>" % page.esc(why), html)
                self.assertEqual(sorted(l for l, why in overall.items() if why), sorted(l for l, _ in named))

    def test_every_chart_marks_disturbed_and_unsettled_tests_and_unsure_devices(self):
        def unsettled_plasma(doc):
            doc["tests"][1]["unsettled"] = True

        half = self.written("half.json", "quiet.json", "half", unsettled_plasma)
        same = self.written("same.json", "quiet.json", "same")
        self.addCleanup(setattr, charts, "FORM", charts.FORM)
        charts.FORM = "svg"
        cases = [  # the files; per device the marks under its label in each test's chart; the unsure devices
            ([latest("quiet.json"), latest("time-sliced.json")],
             {"quiet": {}, "time-sliced": {i: "DISTURBED (time-sliced)" for i in range(7)}}, {"time-sliced"}),
            ([latest("quiet.json"), half], {"quiet": {}, "half": {1: "unsettled"}}, {"half"}),
            ([latest("quiet.json"), same], {"quiet": {}, "same": {}}, set()),
        ]
        for paths, marks, unsure in cases:
            with self.subTest(sorted(marks)):
                runs = [read_results(p) for p in paths]
                unique_labels(runs)
                pictures = _pictures(page.render("t", runs, tables.build_groups(runs, runs[0], set()), {}, "now"))
                overall = [svg for alt, svg in pictures if alt == "geometric mean of the ratios"]
                self.assertEqual(len(overall), 1)
                texts = _svg_texts(overall[0])
                for label in marks:
                    below = texts[texts.index(label) + 1]
                    self.assertEqual(below == "unsure, not ranked", label in unsure, (label, texts))
                self.assertEqual(b"<pattern" in overall[0], bool(unsure))
                charts_of_tests = [(alt, svg) for alt, svg in pictures if alt.startswith("frames per second of ")]
                self.assertEqual(len(charts_of_tests), 7)
                for index, (alt, svg) in enumerate(charts_of_tests):
                    texts = _svg_texts(svg)
                    self.assertIn("frames per second (the headline figure)", texts)
                    for label, by_test in marks.items():
                        after = texts[texts.index(label) + 1]
                        if index in by_test:
                            self.assertEqual(after, by_test[index], (alt, label, texts))
                        else:
                            self.assertNotIn(after.split(" ")[0], ("DISTURBED", "unsettled"), (alt, label, texts))
                    hatched = any(index in by_test for by_test in marks.values())
                    self.assertEqual(b"<pattern" in svg, hatched, alt)

    def test_the_caption_names_the_figure_drawn(self):
        html = self.page(latest("quiet.json"), latest("time-sliced.json"))
        note = html.split("<h2>Frames per second, test by test</h2>", 1)[1].split("</p>", 1)[0]
        self.assertIn("Bars and fps: the headline figure", note)
        self.assertNotIn("median of the runs", note)
        html = self.page(fixture("handheld-quiet.json"), fixture("handheld-busy.json"))
        note = html.split("<h2>Frames per second, test by test</h2>", 1)[1].split("</p>", 1)[0]
        self.assertIn("Bars and fps: the median of the runs (files before format 3)", note)
        self.assertNotIn("headline", note)

    def test_the_conditions_show_the_options_the_files_record(self):
        recorded = raw(os.path.join("latest", "quiet.json"))["options"]
        cases = [  # the files; the option columns; the baseline's values in them
            ([latest("quiet.json"), latest("time-sliced.json")],
             ["--min-seconds", "--repeat", "--workers", "--max-workers", "--tolerance %", "--settle"],
             ["%g" % recorded["min_seconds"], "%d" % recorded["repeat"], "%d" % recorded["workers"],
              "%d" % recorded["max_workers"], "%g" % (recorded["tolerance"] * 100), "%g" % recorded["settle_seconds"]]),
            ([fixture("handheld-quiet.json"), fixture("handheld-busy.json")],
             ["--min-seconds", "--repeat", "--max-repeat", "--max-cv %"], ["0", "2", "10", "3"]),
        ]
        for paths, columns, values in cases:
            with self.subTest(columns):
                html = self.page(*paths)
                heads = _head(html, "Run conditions")
                options = heads[heads.index("--scale") + 1:heads.index("draculf.bin SHA-256")]
                self.assertEqual(options, columns)
                cells = [text for _, text in _cells(html, "Run conditions")[0]]
                at = heads.index("--scale") + 1
                self.assertEqual([float(c) for c in cells[at:at + len(columns)]], [float(v) for v in values])
                rows = read_csv(os.path.join(self.work, "page-conditions.csv"))
                keys = list(rows[0])
                shown = keys[keys.index("scale") + 1:keys.index("draculf_sha256")]
                self.assertEqual(len(shown), len(columns), keys)
                self.assertEqual([float(rows[0][k]) for k in shown], [float(v) for v in values])


if __name__ == "__main__":
    unittest.main(verbosity=2)
