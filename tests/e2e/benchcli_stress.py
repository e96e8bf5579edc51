#!/usr/bin/python3
"""The stress command through the real program: a fake board (tests/device_trees, through
BENCH565_DEVICE_ROOT) whose kernel clock and hottest zone the test rewrites once loop 2 has
ended, seen from loop 3 on in the loops' records and named in the verdict; a busy loop that
joins the run's core halfway, whose loops are time-sliced, the stability below 97 % and the
verdict saying so, and whose drop the report's plot shows (headless Chromium, the points'
heights from the DOM); Ctrl-C, SIGTERM and SIGHUP mid-run (the finished loops written, marked
incomplete, no temporary file) and before the first loop; hostile options, each one line and
status 2; compare refusing a stress file; the report refusing a damaged one. Nothing here
depends on how fast the machine is: only what the run records and how it reads it.
Usage: benchcli_stress.py BENCHCLI DATA_DIR REPORT_DIR
"""

import csv
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLI, DATA, REPORT = (os.path.abspath(a) for a in sys.argv[1:4])
HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_TREE = os.path.join(HERE, "..", "device_trees", "make_tree.py")
PAGE = os.path.join(HERE, "stress_page.py")
PROGRAM = os.path.basename(CLI)
WAIT = 240
ALLOWED = sorted(os.sched_getaffinity(0))
CPU = "sys/devices/system/cpu"


def write_atomically(path, text):
    """As the kernel's files change: whole, never half written."""
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class Stress:
    """A stress run started in the background: its standard error read line by line, so that a
    test can act when a loop has ended."""

    def __init__(self, test, args, cpu=None, env=None):
        command = ([] if cpu is None else ["taskset", "-c", str(cpu)]) + [CLI, "stress", "--data", DATA] + args
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        cwd=test.work, env=env or test.env)
        test.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        self.lines, self.out = [], []
        threading.Thread(target=lambda: self.out.append(self.process.stdout.read()), daemon=True).start()

    def wait_for_loop(self, k, planned):
        """Reads standard error until loop k's line; its text."""
        pattern = re.compile(r"%s: loop %d of %d: " % (re.escape(PROGRAM), k, planned))
        while True:
            line = self.process.stderr.readline()
            if not line:
                raise AssertionError("no line for loop %d: %s" % (k, "".join(self.lines)))
            self.lines.append(line)
            if pattern.match(line):
                return line

    def finish(self):
        """Its status, once it has ended, and what it said."""
        self.lines.append(self.process.stderr.read())
        status = self.process.wait(timeout=WAIT)
        self.process.stdout.close()
        self.process.stderr.close()
        return status, "".join(self.lines)


class StressTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.env = dict(os.environ, XDG_STATE_HOME=os.path.join(self.work, "state"))

    def path(self, name):
        return os.path.join(self.work, name)

    def load(self, name):
        with open(self.path(name)) as f:
            return json.load(f)

    def busy(self, cpu):
        loop = subprocess.Popen(["taskset", "-c", str(cpu), "sh", "-c", "while :; do :; done"])
        self.addCleanup(lambda: loop.poll() is None and (loop.kill(), loop.wait()))
        return loop

    def test_a_board_that_heats_up_at_loop_3(self):
        if len(ALLOWED) < 2:
            self.skipTest("one CPU: too few for a board of two clusters")
        little, big = ALLOWED[0], ALLOWED[1]
        root = self.path("board")
        made = subprocess.run([sys.executable, MAKE_TREE, "big_little", root, "--cpus", "%d,%d" % (little, big)],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        policy = os.path.join(root, CPU, "cpufreq", "policy%d" % big)
        zone = os.path.join(root, "sys/devices/virtual/thermal/thermal_zone1")
        with open(os.path.join(zone, "type")) as f:
            self.assertEqual(f.read(), "bigcore0-thermal\n")
        # The run and a busy loop share the big core from loop 3 on, as the board slows and heats.
        run = Stress(self, ["--test", "plasma", "--minutes", "0.1", "--loops", "5", "--json", "board.json"], big,
                     dict(self.env, BENCH565_DEVICE_ROOT=root))
        run.wait_for_loop(2, 5)
        write_atomically(os.path.join(policy, "scaling_cur_freq"), "1200000\n")
        write_atomically(os.path.join(zone, "temp"), "86500\n")
        self.busy(big)
        status, said = run.finish()
        self.assertEqual(status, 0, said)
        results = self.load("board.json")
        self.assertEqual((results["cluster"]["index"], results["cluster"]["cpus"]), (1, [big]))
        loops = results["loops"]
        self.assertEqual([l["loop"] for l in loops], [1, 2, 3, 4, 5])
        for l in loops:
            later = l["loop"] >= 3
            self.assertEqual(l["kernel_khz"], 1200000 if later else 2400000, l)
            self.assertEqual(l["hottest_c"], 86.5 if later else 47.1, l)
            self.assertIn("bigcore0-thermal %s" % ("86.5" if later else "47.1"), l["zones"])
            self.assertEqual(l["throttled"], later, l)
            self.assertEqual(l["cooling"], ["cpufreq-cpu%d 0 of 7" % little, "cpufreq-cpu%d 0 of 13" % big])
            if later:
                self.assertLess(l["cpu_share"], 0.9, l)
        test = results["tests"][0]
        self.assertGreaterEqual(test["cause_loop"], 3, test)
        self.assertIn("at 86.5 \u00b0C", test["causes"])
        self.assertIn("the kernel's clock 1.20 GHz from 2.40 GHz", test["causes"])
        self.assertIn("throttled", test["causes"])
        # The causes of the loop they were seen in, where the rate fell or where it was worst.
        self.assertRegex(results["verdict"], r"loop %d( \(after [^)]*\))?: %s(; (first )?below 97 %%.*)?$" % (
            test["cause_loop"], re.escape(test["causes"])))
        self.assertTrue(results["verdict"].startswith("fell to "), results["verdict"])
        self.assertIn("verdict: " + results["verdict"] + "\n", run.out[0])
        self.assertEqual(results["start"]["zones"][1], "bigcore0-thermal 47.1")

    def test_a_busy_loop_joins_halfway(self):
        cpu = ALLOWED[0]
        run = Stress(self, ["--test", "0", "--minutes", "0.1", "--loops", "6", "--json", "joined.json", "--csv",
                            "joined.csv"], cpu)
        run.wait_for_loop(3, 6)
        self.busy(cpu)
        status, said = run.finish()
        self.assertEqual(status, 0, said)
        results = self.load("joined.json")
        loops = results["loops"]
        for l in loops[3:]:
            self.assertLess(l["cpu_share"], 0.9, l)
        test = results["tests"][0]
        self.assertLess(results["stability"], 0.97, results["verdict"])
        self.assertEqual(results["stability"], test["stability"])
        self.assertAlmostEqual(test["stability"], test["worst_fps"] / test["best_fps"], places=12)
        self.assertEqual(test["worst_fps"], min(l["fps"][0] for l in loops))
        self.assertGreaterEqual(test["worst_loop"], 4, test)
        self.assertIn("(time-sliced)", results["verdict"])
        self.assertIsNotNone(test["fell_loop"])
        self.assertEqual(test["fell_seconds"], loops[test["fell_loop"] - 1]["start_seconds"])
        # The CSV file: a row per loop, its frame rate and share as the JSON file has them.
        with open(self.path("joined.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([int(r["loop"]) for r in rows], [1, 2, 3, 4, 5, 6])
        for r, l in zip(rows, loops):
            self.assertAlmostEqual(float(r["fps"]), l["fps"][0], delta=0.0005)
            self.assertEqual(r["verdict"], results["verdict"])
        # The report's plot shows the drop: each point's height above the strip's bottom in
        # proportion to its frame rate, the loops after the join below 97 % of the best.
        made = subprocess.run(["/usr/bin/python3", os.path.join(REPORT, "report.py"), self.path("joined.json"), "-o",
                               self.path("report.html")], capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(made.returncode, 0, made.stderr)
        shown = subprocess.run([sys.executable, PAGE, self.path("report.html")], capture_output=True, text=True,
                               timeout=WAIT)
        if shown.returncode == 77:
            print("skipped the report in a browser: " + shown.stdout.strip())
            return
        self.assertEqual(shown.returncode, 0, shown.stderr)
        page = json.loads(shown.stdout)
        (device,) = page["devices"]
        bottom = device["strips"][0][1]
        points = {p["loop"]: p for p in device["points"] if p["kind"] == "fps"}
        self.assertEqual(sorted(points), [1, 2, 3, 4, 5, 6])
        per_fps = (bottom - points[test["best_loop"]]["y"]) / test["best_fps"]
        for l in loops:
            p = points[l["loop"]]
            self.assertAlmostEqual(p["value"], l["fps"][0], delta=l["fps"][0] * 1e-5)
            self.assertAlmostEqual(bottom - p["y"], per_fps * l["fps"][0], delta=1.0)
        for l in loops[3:]:
            self.assertLess(bottom - points[l["loop"]]["y"], 0.97 * (bottom - points[test["best_loop"]]["y"]))
        self.assertTrue(all(d["box"][3] <= page["window"][1] for d in page["devices"]), page)

    def test_stopped_mid_run_keeps_the_finished_loops(self):
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            with self.subTest(signal=number):
                folder = self.path("stopped-%d" % number)
                os.mkdir(folder)
                run = Stress(self, ["--test", "1", "--minutes", "0.2", "--loops", "4", "--json",
                                    os.path.join(folder, "s.json"), "--csv", os.path.join(folder, "s.csv")])
                run.wait_for_loop(2, 4)
                run.process.send_signal(number)
                code, said = run.finish()
                self.assertEqual(code, status, said)
                self.assertIn("%s: stopped by signal %d after 2 of 4 loops\n" % (PROGRAM, number), said)
                self.assertEqual(sorted(os.listdir(folder)), ["s.csv", "s.json"])
                with open(os.path.join(folder, "s.json")) as f:
                    results = json.load(f)
                self.assertEqual((results["complete"], results["stopped_by_signal"]), (False, int(number)))
                self.assertEqual([l["loop"] for l in results["loops"]], [1, 2])
                self.assertTrue(results["verdict"].startswith("stopped after 2 of 4 loops: "), results["verdict"])
                with open(os.path.join(folder, "s.csv")) as f:
                    self.assertEqual(len(f.read().splitlines()), 3)
        # Before the first loop has ended: nothing written, a file at the name left as it was.
        folder = self.path("early")
        os.mkdir(folder)
        with open(os.path.join(folder, "s.json"), "w") as f:
            f.write("kept")
        run = Stress(self, ["--minutes", "1", "--loops", "2", "--json", os.path.join(folder, "s.json")])
        time.sleep(0.5)  # once the command has started (and caught the signals): loop 1 lasts 30 s
        run.process.send_signal(signal.SIGINT)
        code, said = run.finish()
        self.assertEqual(code, 130, said)
        self.assertRegex(said, r"%s: stopped by signal 2 (before starting|while [a-z ]+|before a loop had "
                               r"finished); nothing measured, no file written\n" % re.escape(PROGRAM))
        self.assertEqual(os.listdir(folder), ["s.json"])
        with open(os.path.join(folder, "s.json")) as f:
            self.assertEqual(f.read(), "kept")

    def test_progress_on_a_terminal_is_one_line_rewritten(self):
        primary, secondary = pty.openpty()
        run = subprocess.Popen([CLI, "stress", "--data", DATA, "--test", "0", "--minutes", "0.03", "--loops", "2"],
                               stdout=subprocess.PIPE, stderr=secondary, cwd=self.work, env=self.env)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        os.close(secondary)
        said = b""
        while True:
            try:
                piece = os.read(primary, 65536)
            except OSError:  # the terminal's other end closed: the command has ended
                break
            if not piece:
                break
            said += piece
        os.close(primary)
        table = run.communicate(timeout=WAIT)[0].decode()
        self.assertEqual(run.returncode, 0, said)
        text = said.decode()
        updates = re.findall(r"\r%s: stress loop (\d) of 2: [0-9.]+ fps(, clock \d+ MHz)?, about [^\r\n]+ left\x1b\[K"
                             % re.escape(PROGRAM), text)
        self.assertEqual(sorted({u[0] for u in updates}), ["1", "2"], text)
        self.assertTrue(any(u[0] == "2" and u[1] for u in updates), "the clock of loop 1 is shown in loop 2: " + text)
        self.assertNotIn("\n", text.replace("\r\n", ""))  # no line of its own per loop
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))
        self.assertIn("verdict: ", table)

    def test_hostile_options(self):
        too_short = "0.001 minutes in 1000 loops make loops of 6e-05 s, too short to time: a loop needs at least " \
                    "0.1 s (fewer --loops or more --minutes)"
        minutes = "--minutes needs a number of minutes above 0 and at most 1440, not '%s'"
        loops = "--loops needs a whole number from 1 to 10000, not '%s'"
        cases = [
            (["--minutes", "0"], minutes % "0"),
            (["--minutes", "-1"], minutes % "-1"),
            (["--minutes", "abc"], minutes % "abc"),
            (["--minutes", "1e9"], minutes % "1e9"),
            (["--minutes", "nan"], minutes % "nan"),
            (["--minutes", "5x"], minutes % "5x"),
            (["--loops", "0"], loops % "0"),
            (["--loops", "-3"], loops % "-3"),
            (["--loops", "10001"], loops % "10001"),
            (["--loops", "2.5"], loops % "2.5"),
            (["--minutes", "0.001", "--loops", "1000"], too_short),
            (["--test", "nosuch"], "unknown test 'nosuch' (see %s list)" % PROGRAM),
            (["--test", "1,\x1b[2J"], "unknown test '\\x1b[2J' (see %s list)" % PROGRAM),
            (["--minutes", "1", "--minutes", "2"], "--minutes is given twice"),
            (["--loops"], "--loops needs a value"),
            (["--label", ""], "--label needs a value, not an empty one"),
            (["--json", "out.txt"], "--json %s: writes only json files; give a name ending in .json"
             % self.path("out.txt")),
            (["--json", "same.json", "--csv", "same.json"], "--json and --csv name the same file %s"
             % self.path("same.json")),
            (["--cluster", "9"], "--cluster needs the index of a cluster, from 0 to "),
            (["--frames", "5"], "unknown argument '--frames'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = subprocess.run([CLI, "stress", "--data", DATA] + args, capture_output=True, text=True,
                                        timeout=WAIT, cwd=self.work, env=self.env)
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 2, result.stderr)
                self.assertEqual(lines[1], "(see %s stress --help)" % PROGRAM)
                if args[0] == "--cluster":  # the clusters listed after it are this machine's
                    self.assertTrue(lines[0].startswith("%s stress: %s" % (PROGRAM, message)), lines[0])
                else:
                    self.assertEqual(lines[0], "%s stress: %s" % (PROGRAM, message))
                self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(self.work), ["state"] if os.path.exists(self.path("state")) else [])

    def test_compare_and_the_report_take_a_stress_file_for_what_it_is(self):
        made = subprocess.run([CLI, "stress", "--data", DATA, "--test", "0", "--minutes", "0.01", "--loops", "2",
                               "--json", "s.json"], capture_output=True, text=True, timeout=WAIT, cwd=self.work,
                              env=self.env)
        self.assertEqual(made.returncode, 0, made.stderr)
        run_file = os.path.join(REPORT, "tests", "fixtures", "handheld-quiet.json")
        for files in ([run_file, "s.json"], ["s.json", run_file]):
            with self.subTest(files=files):
                refused = subprocess.run([CLI, "compare"] + files, capture_output=True, text=True, timeout=WAIT,
                                         cwd=self.work)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertEqual(refused.stderr.splitlines()[0], "%s compare: s.json is a stress results file; "
                                 "compare takes run results (run --json)" % PROGRAM)
                self.assertEqual(refused.stdout, "")
        good = self.load("s.json")

        def damaged(change):
            doc = json.loads(json.dumps(good))
            change(doc)
            return doc

        cases = [
            ("a loop's rate not a number", lambda d: d["loops"][0]["fps"].__setitem__(0, "fast"),
             'field "loops[0].fps[0]" must be 0 or a number from 1e-06 to 1e+09, not "fast"'),
            ("a loop's rates not one a test", lambda d: d["loops"][1]["fps"].append(1.0),
             'field "loops[1].fps" does not hold one entry a test'),
            ("loops out of order", lambda d: d["loops"][1].__setitem__("loop", 5),
             'field "loops[1].loop" must be 2, not 5'),
            ("a stability above 1", lambda d: d.__setitem__("stability", 1.5),
             'field "stability" must be a number from 0 to 1, not 1.5'),
            ("no verdict", lambda d: d.pop("verdict"), 'field "verdict" is missing'),
            ("a newer version", lambda d: d.__setitem__("format_version", 2),
             "is of stress format version 2; this command reads versions 1 to 1 (it was written by a newer "
             "version of the command)"),
            ("no loops", lambda d: d.pop("loops"), 'field "loops" is missing'),
        ]
        for name, change, message in cases:
            with self.subTest(name):
                path = self.path("damaged.json")
                with open(path, "w") as f:
                    json.dump(damaged(change), f)
                result = subprocess.run(["/usr/bin/python3", os.path.join(REPORT, "report.py"), path, "-o",
                                         self.path("r.html")], capture_output=True, text=True, timeout=WAIT)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertFalse(os.path.exists(self.path("r.html")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
