"""The report tool's reading, comparison, page and command line, on the fixture files made by
real runs (make-fixtures.sh) and on hostile files made from them. Run with Debian's python3:
    /usr/bin/python3 tools/report/tests/test_report.py
"""

import copy
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, TOOL)

import comparison  # noqa: E402
import page  # noqa: E402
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


def report_command(*args, cwd=None):
    return subprocess.run([sys.executable, os.path.join(TOOL, "report.py")] + list(args), capture_output=True,
                          text=True, cwd=cwd)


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


# Hostile files, made from a real one: (what, change of the document or of its text, message).
HOSTILE = [
    ("truncated", lambda text: text[: len(text) // 2], "not valid JSON: "),
    ("empty", lambda text: "", "not valid JSON: "),
    ("NaN", lambda text: text.replace('"fps": ', '"fps": NaN, "x": ', 1), "not valid JSON: NaN is not a number"),
    ("Infinity", lambda text: text.replace('"cv": ', '"cv": -Infinity, "x": ', 1), "-Infinity is not a number"),
    ("huge number", lambda text: text.replace('"fps": ', '"fps": 1e999, "x": ', 1),
     'the field "tests[0].fps" should be a number, not a number out of range'),
    ("deep nesting", lambda text: "[" * 100000 + "]" * 100000, "not valid JSON"),
    ("a list", lambda text: "[1, 2]", 'not a results file of this benchmark (no "format": "bench565-results")'),
    ("another format", _set(["format"], "other"), "not a results file of this benchmark"),
    ("newer version", _set(["format_version"], 3), "of format version 3; this report reads versions 1 to 2"),
    ("version as text", _set(["format_version"], "2"), 'the field "format_version" should be an integer, not a string'),
    ("fps as text", _set(["tests", 0, "fps"], "fast"), 'the field "tests[0].fps" should be a number, not a string'),
    ("fps as boolean", _set(["tests", 2, "fps"], True), 'the field "tests[2].fps" should be a number, not a boolean'),
    ("fps below 0", _set(["tests", 0, "fps"], -1), 'the field "tests[0].fps" is below 0'),
    ("cpu missing", _remove(["machine", "cpu"]), 'the field "machine.cpu" is missing'),
    ("tests missing", _remove(["tests"]), 'the field "tests" is missing'),
    ("interval missing", _remove(["tests", 3, "fps_high95"]), 'the field "tests[3].fps_high95" is missing'),
    ("label null", _set(["label"], None), 'the field "label" should be a string, not null'),
    ("machine a list", _set(["machine"], []), 'the field "machine" should be an object, not a list'),
    ("a test a number", _set(["tests", 1], 5), 'the field "tests[1]" should be an object, not a number'),
    ("runs as text", _set(["tests", 0, "runs_fps", 1], "x"), 'the field "tests[0].runs_fps[1]" should be a number'),
    ("selection as text", _set(["options", "tests"], ["0"]), 'the field "options.tests[0]" should be an integer'),
    ("negative frame time", _set(["tests", 0, "frame_times_ms", 3], -0.5),
     'the field "tests[0].frame_times_ms" holds a time below 0'),
    ("a test twice", _duplicate_test, 'the test "Blitting Test" is in the file twice'),
    ("name a number", _set(["tests", 0, "name"], 7),
     'the field "tests[0].name" should be a string, not a number'),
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
                self.assertTrue(str(caught.exception).startswith("dir/bad.json: "), str(caught.exception))
                self.assertIn(message, str(caught.exception))

    def test_the_command_stops_with_status_1_and_leaves_the_old_page(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        out = os.path.join(work, "report.html")
        with open(out, "w") as f:
            f.write("the old page")
        cases = [("not UTF-8", b'{"format": "bench565-results", "x": "\xff"}', "bad.json: not valid JSON: not UTF-8"),
                 ("NaN", self.hostile_text(HOSTILE[2][1]).encode(), "bad.json: not valid JSON: NaN"),
                 ("escapes in the fault", self.hostile_text(_set(["format_version"], "\x1b[2J")).encode(),
                  'the field "format_version" should be an integer, not a string')]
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
        cases = [([os.path.join(work, "missing.json")], "missing.json: cannot read it: No such file or directory"),
                 ([os.path.join(work, "empty")], "empty: no .json file in this folder"),
                 ([os.path.join(work, "screen.json")], "screen.bmp: not a readable BMP picture")]
        for args, message in cases:
            with self.subTest(message):
                result = report_command(*args, "-o", os.path.join(work, "r.html"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(work, "r.html")))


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
        def figures(fps, low, high, runs=2):
            return TestFigures(0, "t", 20, fps, low, high, runs_fps=[fps] * runs)
        cases = [  # base, other, ratio, low, high, verdict
            (figures(100, 90, 110), figures(200, 190, 210), 2.0, 190 / 110, 210 / 90, "faster"),
            (figures(100, 90, 110), figures(50, 45, 55), 0.5, 45 / 110, 55 / 90, "slower"),
            (figures(100, 90, 110), figures(105, 95, 115), 1.05, 95 / 110, 115 / 90, "within noise"),
            (figures(100, 90, 110), figures(100, -20, 220), 1.0, 0.0, 220 / 90, "within noise"),
            (figures(100, -5, 205), figures(100, 90, 110), 1.0, 90 / 205, math.inf, "within noise"),
            (figures(100, 100, 100, 1), figures(300, 300, 300, 1), 3.0, None, None, "no interval (one run)"),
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

    def test_geometric_mean_over_the_shared_tests(self):
        runs = all_runs()
        base, html = runs["handheld-quiet.json"], runs["handheld-html.json"]
        by_name = {t.name: t.fps for t in base.tests}
        ratios = [t.fps / by_name[t.name] for t in html.tests]
        mean, count = comparison.geometric_mean(base, html)
        self.assertEqual(count, 3)
        self.assertAlmostEqual(mean, (ratios[0] * ratios[1] * ratios[2]) ** (1 / 3))
        self.assertEqual(comparison.geometric_mean(base, base), (1.0, 7))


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
        report = tables.build([base, other], base)
        html = page.render("<title>", [base, other], base, report, {}, "now")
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
        report = tables.build([base, other], base)
        texts = tables.csv_texts(report, "out.html")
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
        self.assertIn("9 runs, baseline quiet-pc (handheld-quiet.json), 6 not compared", result.stdout)
        names = ["cmp-conditions.csv", "cmp-devices.csv", "cmp-frame-times.csv", "cmp-overall.csv", "cmp-tests.csv",
                 "cmp-warnings.csv", "cmp.html"]
        self.assertEqual(sorted(os.listdir(work)), names)
        with open(out) as f:
            html = f.read()
        self.assertNotIn("http://", html.replace("http://www.w3.org", ""))
        self.assertNotIn("https://", html)
        rows = read_csv(os.path.join(work, "cmp-tests.csv"))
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
        warnings = {r["file"]: r for r in read_csv(os.path.join(work, "cmp-warnings.csv"))}
        self.assertEqual(len(warnings), 6)
        self.assertIn("mode (headless in the baseline, window here)", warnings[fixture("handheld-window.json")]["reasons"])
        times = read_csv(os.path.join(work, "cmp-frame-times.csv"))
        self.assertEqual({r["label"] for r in times}, {"quiet-pc (handheld-quiet.json)", "busy-pc"})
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
            ("odd.failed", b"bad \xff byte \x1b[31m <script>", "odd", "bad \ufffd byte \\x1b[31m &lt;script&gt;"),
            ("long.failed", b"x" * 5000, "long", "x" * 4096 + " ..."),
            ("quiet.failed", b"\n", "quiet", "no reason given"),
        ]
        work, results = self.folder_with({c[0]: c[1] for c in cases})
        out = os.path.join(work, "r.html")
        result = report_command(results, "--csv", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 runs, baseline busy-pc, 0 not compared, 5 hosts failed", result.stdout)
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

    def test_only_folders_are_searched_and_a_bad_status_file_stops_the_report(self):
        work, results = self.folder_with({"pi4.failed": b"down\n"})
        out = os.path.join(work, "r.html")
        # The files named alone: no failure is read.
        result = report_command(os.path.join(results, "handheld-quiet.json"), os.path.join(results, "handheld-busy.json"),
                                "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("failed", result.stdout)
        self.assertNotIn('id="warnings"', open_text(out))
        # A .failed name that is a folder is a fault named with the file.
        os.mkdir(os.path.join(results, "rock5.failed"))
        os.unlink(out)
        result = report_command(results, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("rock5.failed: cannot read the file", result.stderr)
        self.assertFalse(os.path.exists(out))


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main(verbosity=2)
