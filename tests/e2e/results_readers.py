#!/usr/bin/python3
"""One table of hand-made results files, hostile and at the edges, each run through the real
compare command and the real report tool: both must accept it, or both refuse it with the same
one-line message (after the program's name: "benchcli_handheld: " and "report.py: "), the one
each case expects. The rules are those of formats/README.md ("The rules for a file"): a byte
order mark skipped, nesting counted before parsing (unknown fields too), anything that is not
JSON (its syntax, text that is not UTF-8 or a lone surrogate's escape, a number too large for a
double, trailing text) refused alike, a key given twice keeping its last value, the size limit,
and pipes and links read as the file they lead to, devices refused.
Usage: results_readers.py BENCHCLI
"""

import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

CLI = os.path.abspath(sys.argv[1])
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPORT = os.path.join(ROOT, "programs", "report", "report.py")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchcli_verdicts as verdicts  # noqa: E402  (its files of every field the companion writes)

with open(os.path.join(ROOT, "formats", "results_files.json")) as _f:
    _RULES = json.load(_f)["rules"]
SIZE_MOST = _RULES["size_most"]["value"]
DEPTH_MOST = _RULES["depth_most"]["value"]


def base(version=4):
    return verdicts.results("other", 100, 95, 105, version=version)


def doc(change, version=4):
    """The text of a file of every field, changed by 'change' (a function of the document)."""
    d = base(version)
    change(d)
    return json.dumps(d).encode()


def put(path, value):
    """A change setting the field at path (keys and indices) to value."""
    def change(d):
        for key in path[:-1]:
            d = d[key]
        d[path[-1]] = value
    return change


def drop(path):
    def change(d):
        for key in path[:-1]:
            d = d[key]
        del d[path[-1]]
    return change


def text_of(change=lambda d: None, version=4):
    return lambda: doc(change, version)


def replaced(old, new, version=4):
    """The file's text with its first 'old' replaced by 'new' (bytes)."""
    def make():
        text = doc(lambda d: None, version)
        assert old in text, old
        return text.replace(old, new, 1)
    return make


def extra(raw):
    """A file with an unknown field "extra" of this JSON text (bytes), first among the fields."""
    return replaced(b'{"format": ', b'{"extra": ' + raw + b', "format": ')


def nested(levels):
    """An unknown field nesting the file 'levels' deep in all (the file's own object counted)."""
    return extra(b"[" * (levels - 1) + b"]" * (levels - 1))


NOT_JSON = "{name} is not valid JSON"
NESTED = "{name} is not valid JSON (nested deeper than %d levels)" % DEPTH_MOST


def field(message):
    return "{name}: field " + message


# (what, the file's bytes, or a kind of file: "fifo", "device", "missing", "link", "dangling";
#  None: both accept it, else the message after the program's name, {name} the file's name)
CASES = [
    ("a file as written", text_of(), None),
    # A byte order mark, as a text editor may write before the text: skipped.
    ("a byte order mark", lambda: b"\xef\xbb\xbf" + doc(lambda d: None), None),
    ("only a byte order mark", lambda: b"\xef\xbb\xbf", NOT_JSON),
    ("two byte order marks", lambda: b"\xef\xbb\xbf\xef\xbb\xbf" + doc(lambda d: None), NOT_JSON),
    ("empty", lambda: b"", NOT_JSON + " (it is empty)"),
    # Nesting, counted over every bracket outside the strings before parsing, unknown fields too.
    ("nested as deep as allowed", nested(DEPTH_MOST), None),
    ("nested one level deeper", nested(DEPTH_MOST + 1), NESTED),
    ("nested 100000 deep", extra(b"[" * 100000 + b"]" * 100000), NESTED),
    ("opened 100000 deep, never closed", lambda: b"[" * 100000, NESTED),
    ("objects nested one level deeper", extra(b'{"a":' * DEPTH_MOST + b"1" + b"}" * DEPTH_MOST), NESTED),
    ("brackets in strings", extra(json.dumps("[{" * 5000 + '\\"[').encode()), None),
    ("nesting past a syntax error", lambda: b"{,: " + b"[" * (DEPTH_MOST + 1), NESTED),
    # What is not JSON, in any field.
    ("trailing text", lambda: doc(lambda d: None) + b" x", NOT_JSON),
    ("trailing white space", lambda: doc(lambda d: None) + b" \r\n\t\n", None),
    ("a second document", lambda: doc(lambda d: None) + b"{}", NOT_JSON),
    ("a trailing NUL", lambda: doc(lambda d: None) + b"\0", NOT_JSON),
    ("cut short", lambda: doc(lambda d: None)[:500], NOT_JSON),
    ("NaN", extra(b"NaN"), NOT_JSON),
    ("-Infinity", replaced(b'"cv": 0.01', b'"cv": -Infinity'), NOT_JSON),
    ("a number too large for a double", extra(b"1e400"), NOT_JSON),
    ("a whole number too large for a double", extra(b"1" + b"0" * 400), NOT_JSON),
    ("a negative number too large for a double", extra(b"-1" + b"0" * 400), NOT_JSON),
    ("a number too small for a double", extra(b"1e-400"), None),
    ("a lone high surrogate in a label", replaced(b'"label": "other"', b'"label": "ot\\ud800her"'), NOT_JSON),
    ("a lone low surrogate in an unknown key", extra(b'{"\\udc00": 1}'), NOT_JSON),
    ("surrogates the wrong way round", replaced(b'"label": "other"', b'"label": "\\ude00\\ud83d"'), NOT_JSON),
    ("a surrogate pair in a label", replaced(b'"label": "other"', b'"label": "o\\ud83d\\ude00"'), None),
    ("a byte that is not UTF-8", replaced(b'"label": "other"', b'"label": "ot\xffher"'), NOT_JSON),
    ("a surrogate in UTF-8", replaced(b'"label": "other"', b'"label": "ot\xed\xa0\x80her"'), NOT_JSON),
    ("a control character unescaped", replaced(b'"label": "other"', b'"label": "ot\x01her"'), NOT_JSON),
    ("control characters escaped in a label", replaced(b'"label": "other"', b'"label": "o\\u001b[2J\\u0085"'),
     None),
    # A key given twice keeps its last value, in both.
    ("a key twice, the last valid", replaced(b'"width": 320', b'"width": "wide", "width": 320'), None),
    ("a key twice, the last not valid", replaced(b'"width": 320', b'"width": 320, "width": "wide"'),
     field('"width" must be a whole number from 1 to 65535, not "wide"')),
    # Whole numbers as the companion's JSON library holds them: 64 bits, else a double.
    ("an index of 10**30", text_of(put(["tests", 0, "index"], 10**30)),
     field('"tests[0].index" must be a whole number from 0 to 6, not 1e+30')),
    ("memory of 2**64 - 1", text_of(put(["machine", "memory_bytes"], 2**64 - 1)),
     field('"machine.memory_bytes" must be a whole number from 0 to 9223372036854775807, not '
           "18446744073709551615")),
    ("memory of -2**63 - 1", text_of(put(["machine", "memory_bytes"], -2**63 - 1)),
     field('"machine.memory_bytes" must be a whole number from 0 to 9223372036854775807, not '
           "-9.223372036854776e+18")),
    ("a figure of 1e15", text_of(put(["tests", 0, "fps"], 1e15)),
     field('"tests[0].fps" must be 0 or a number from 1e-06 to 1e+09, not 1e+15')),
    ("a whole number as a fraction", text_of(put(["width"], 320.0)),
     field('"width" must be a whole number from 1 to 65535, not 320.0')),
    ("a share of 5000", text_of(put(["tests", 0, "cv"], 5000.0)),
     field('"tests[0].cv" must be a number from 0 to 1000, not 5000.0')),
    ("a scale above 1", text_of(put(["options", "scale"], 2)),
     field('"options.scale" must be a number above 0 and at most 1, not 2')),
    # The sections: conditions are in every file of format 3 on, and in none before.
    ("no conditions", text_of(drop(["conditions"])), field('"conditions" is missing')),
    ("conditions null", text_of(put(["conditions"], None)), field('"conditions" must be an object, not null')),
    ("conditions empty", text_of(put(["conditions"], {})), field('"conditions.affinity" is missing')),
    ("no conditions in format 2", text_of(version=2), None),
    ("no machine", text_of(drop(["machine"])), field('"machine" is missing')),
    ("no kernel (a field that may be missing)", text_of(drop(["machine", "kernel"])), None),
    ("no build, of which a field must be there", text_of(drop(["build"])), field('"build" is missing')),
    # A test's runs: at least one, at most what the format's version holds.
    ("no runs", text_of(put(["tests", 0, "runs_fps"], [])),
     field('"tests[0].runs_fps" must be an array of 1 to 100000 entries, not []')),
    ("no runs in format 2", text_of(put(["tests", 0, "runs_fps"], []), version=2),
     field('"tests[0].runs_fps" must be an array of 1 to 1000 entries, not []')),
    ("1001 runs in format 2", text_of(put(["tests", 0, "runs_fps"], [100.0] * 1001), version=2),
     field('"tests[0].runs_fps" must be an array of at most 1000 entries, not [100.0,100.0,100.0,100.0,100.0,100.0,...')),
    ("runs of text", text_of(put(["tests", 0, "runs_fps"], ["100"])),
     field('"tests[0].runs_fps[0]" must be 0 or a number from 1e-06 to 1e+09, not "100"')),
    # Frame times, written with --frame-times: any number of them up to 2000, with or without
    # their stride; each a time from 0.
    ("frame times", text_of(lambda d: d["tests"][0].update(frame_times_ms=[1.0, 2.5], frame_times_stride=3)), None),
    ("no frame times", text_of(lambda d: d["tests"][0].update(frame_times_ms=[], frame_times_stride=1)), None),
    ("frame times without their stride", text_of(put(["tests", 0, "frame_times_ms"], [1.0] * 7)), None),
    ("frame times null", text_of(put(["tests", 0, "frame_times_ms"], None)), None),
    ("frame times of 0 ms", text_of(put(["tests", 0, "frame_times_ms"], [0.0, 0.0, 0])), None),
    ("2000 frame times", text_of(put(["tests", 0, "frame_times_ms"], [1e12] * 2000)), None),
    ("2001 frame times", text_of(put(["tests", 0, "frame_times_ms"], [1.0] * 2001)),
     field('"tests[0].frame_times_ms" must be an array of at most 2000 entries, not [1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,...')),
    ("frame times in arrays", text_of(put(["tests", 0, "frame_times_ms"], [[1.0, 2.0]])),
     field('"tests[0].frame_times_ms[0]" must be a number from 0 to 1e+12, not [1.0,2.0]')),
    ("frame times an object", text_of(put(["tests", 0, "frame_times_ms"], {"z": [1], "a": "x"})),
     field('"tests[0].frame_times_ms" must be an array of at most 2000 entries, not {"a":"x","z":[1]}')),
    ("a frame time below 0", text_of(put(["tests", 0, "frame_times_ms"], [1.0, -0.5])),
     field('"tests[0].frame_times_ms[1]" must be a number from 0 to 1e+12, not -0.5')),
    ("a stride of 0", text_of(lambda d: d["tests"][0].update(frame_times_ms=[1.0], frame_times_stride=0)),
     field('"tests[0].frame_times_stride" must be a whole number from 1 to 2147483647, not 0')),
    # The rules across fields, and the fields no member holds (of older files).
    ("the lowest run above the highest", text_of(put(["tests", 0, "fps_min"], 200.0)),
     field('"tests[0].fps_min" is above "tests[0].fps_max"')),
    ("the lowest run given, the highest null", text_of(lambda d: d["tests"][0].update(fps_min=200.0, fps_max=None)),
     None),
    ("the interval the wrong way round", text_of(put(["tests", 0, "fps_low95"], 106.0)),
     field('"tests[0].fps_low95" is above "tests[0].fps_high95"')),
    ("workers without their flags", text_of(put(["tests", 0, "workers_used"], [True])),
     field('"tests[0].workers_used" does not match "tests[0].workers_fps"')),
    ("a test without a name", text_of(put(["tests", 0, "name"], "")), field('"tests[0].name" is empty')),
    ("a test twice", text_of(lambda d: d["tests"].append(copy.deepcopy(d["tests"][0]))),
     "{name}: tests[0] and tests[1] are both test 1"),
    ("two tests of one name", text_of(lambda d: d["tests"].append(dict(copy.deepcopy(d["tests"][0]), index=2))),
     '{name}: tests[0] and tests[1] are both named "Plasma"'),
    ("a test selected twice", text_of(put(["options", "tests"], [1, 1])), '{name}: test 1 is twice in "options.tests"'),
    ("an unknown cause", text_of(lambda d: d["tests"][0].update(disturbed=True, causes=["gremlins"])),
     field('"tests[0].causes[0]" must be a known cause, not "gremlins"')),
    ("a repeat of 5000 in format 2", text_of(put(["options", "max_repeat"], 5000), version=2),
     field('"options.max_repeat" must be a whole number from 1 to 1000, not 5000')),
    ("a tolerance of text in format 2", text_of(put(["options", "max_cv"], "3 %"), version=2),
     field('"options.max_cv" must be a number above 0 and at most 1, not "3 %"')),
    ("a mode of neither", text_of(put(["mode"], "fullscreen")),
     field('"mode" must be "headless" or "window", not "fullscreen"')),
    ("a governor of a number", text_of(put(["machine", "governor"], 5)),
     field('"machine.governor" must be a string or null, not 5')),
    ("sdl an array", text_of(put(["sdl"], ["1.2"])), field('"sdl" must be an object, not ["1.2"]')),
    # What a message shows of a value: a string cut to 40 bytes (a character cut in its middle
    # shown as U+FFFD), the whole to 40.
    ("a long mode", text_of(put(["mode"], "w" * 100)),
     field('"mode" must be "headless" or "window", not "' + "w" * 36 + '...')),
    ("a mode of euro signs", text_of(put(["mode"], "ab" + "\u20ac" * 20)),
     field('"mode" must be "headless" or "window", not "ab' + "\u20ac" * 11 + '\\xe2...')),
    ("a mode of control characters", text_of(put(["mode"], "\x1b[2J\x85\x7f")),
     field('"mode" must be "headless" or "window", not "\\u001b[2J\\xc2\\x85\\x7f"')),
    ("a mode nested deep", text_of(put(["mode"], [[[[[[[[[[1]]]]]]]]]])),
     field('"mode" must be "headless" or "window", not [[[[[[[[[...]]]]]]]]]')),
    # The format and its version.
    ("a list", lambda: b"[1, 2]", '{name} is not a results file of this benchmark (no "format": "bench565-results")'),
    ("another format", text_of(put(["format"], "other")),
     '{name} is not a results file of this benchmark (no "format": "bench565-results")'),
    ("a newer version", text_of(put(["format_version"], 7)),
     "{name} is of format version 7; this command reads versions 1 to 6 (it was written by a newer version of "
     "the command)"),
    ("version 0", text_of(put(["format_version"], 0)), "{name} is of format version 0; this command reads versions 1 to 6"),
    ("a version of text", text_of(put(["format_version"], "4")),
     field('"format_version" must be a whole number, not "4"')),
    ("a version of true", text_of(put(["format_version"], True)),
     field('"format_version" must be a whole number, not true')),
    # The workers that failed (format 5): each message a string, each worker a number of one.
    ("no worker failed", text_of(version=5), None),
    ("a worker's failure", text_of(put(["worker_failures"], ["worker 1 failed: killed"]), version=5), None),
    ("a failure that is no text", text_of(put(["worker_failures"], [3]), version=5),
     field('"worker_failures[0]" must be a string, not 3')),
    ("a failed worker out of range", text_of(put(["tests", 0, "failed_workers"], [100]), version=5),
     field('"tests[0].failed_workers[0]" must be a whole number from 0 to 99, not 100')),
    ("no list of failed workers", text_of(drop(["tests", 0, "failed_workers"]), version=5),
     field('"tests[0].failed_workers" is missing')),
    # The size limit: a file of as many bytes is read, one more is refused unread.
    ("as large as allowed", lambda: doc(lambda d: None).ljust(SIZE_MOST), None),
    ("one byte larger", lambda: doc(lambda d: None).ljust(SIZE_MOST + 1),
     "cannot read {name}: larger than %d bytes" % SIZE_MOST),
    # Kinds of files: a pipe is read (without a writer, as empty), a device refused, a link
    # read as the file it leads to (the user named it).
    ("a pipe without a writer", "fifo", NOT_JSON + " (it is empty)"),
    ("a device", "device", "cannot read {name}: not a regular file or a pipe"),
    ("no such file", "missing", "cannot read {name}: No such file or directory"),
    ("a link to a file", "link", None),
    ("a link to nothing", "dangling", "cannot read {name}: No such file or directory"),
]


def one_line(stderr, program):
    """The message after the program's name, when stderr is one line of it; else the whole."""
    lines = stderr.splitlines()
    prefix = program + ": "
    return lines[0][len(prefix):] if len(lines) == 1 and lines[0].startswith(prefix) else stderr


class ReadersTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.base = os.path.join(self.work, "base.json")
        with open(self.base, "w") as f:
            json.dump(verdicts.results("base", 100, 95, 105), f)

    def make(self, number, what, made):
        """The file of one case; its name holds a line break and a C1 control character, which
        both print as \\xNN."""
        folder = os.path.join(self.work, "case%d" % number)
        os.mkdir(folder)
        path = os.path.join(folder, "odd\nname\u0085.json")
        if made == "fifo":
            os.mkfifo(path)
        elif made == "device":
            path = "/dev/null"
        elif made == "link":
            os.symlink(self.base, path)
        elif made == "dangling":
            os.symlink(os.path.join(folder, "gone.json"), path)
        elif made != "missing":
            with open(path, "wb") as f:
                f.write(made())
        return path

    def both(self, number, path):
        """compare's and the report's results on the file, and the page the report was to write."""
        out = os.path.join(self.work, "page%d.html" % number)
        compare = subprocess.run([CLI, "compare", self.base, path], capture_output=True, text=True,
                                 errors="surrogateescape", timeout=120)
        report = subprocess.run(["/usr/bin/python3", REPORT, path, self.base, "-o", out], capture_output=True,
                                text=True, errors="surrogateescape", timeout=300)
        return compare, report, out

    def test_compare_and_the_report_accept_and_refuse_the_same_files_alike(self):
        paths = [self.make(n, what, made) for n, (what, made, _) in enumerate(CASES)]
        with ThreadPoolExecutor(max_workers=4) as pool:
            outcomes = list(pool.map(self.both, range(len(paths)), paths))
        names = {case[0] for case in CASES}
        self.assertEqual(len(names), len(CASES), "two cases of one name")
        for (what, made, expected), path, (compare, report, out) in zip(CASES, paths, outcomes):
            with self.subTest(what):
                shown = path.replace("\n", "\\x0a").replace("\u0085", "\\xc2\\x85")
                if expected is None:
                    self.assertEqual((compare.returncode, report.returncode), (0, 0), compare.stderr + report.stderr)
                    self.assertIn("geometric mean", compare.stdout)
                    self.assertTrue(os.path.isfile(out))
                else:
                    said = {"compare": (compare.returncode, one_line(compare.stderr, os.path.basename(CLI))),
                            "report": (report.returncode, one_line(report.stderr, "report.py"))}
                    message = expected.replace("{name}", shown)
                    self.assertEqual(said, {"compare": (1, message), "report": (1, message)})
                    self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
