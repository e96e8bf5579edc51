#!/usr/bin/python3
"""The run on the fake devices of tests/device_trees (BENCH565_DEVICE_ROOT): pinned to the
cluster it chose, every worker on that cluster's CPUs, and compare refusing runs of two
clusters; a board that slows while the run draws (its kernel clock halved, a zone past its
passive trip, a throttle counter rising) flags the passes after it, each naming what was
written, and never the pass before it; a virtual machine's run measures its clock with no
kernel clock or heat to go by; and --cluster refused where it names no cluster the run may use.
The trees are made by make_tree.py on the CPUs this machine lets the test use (two at the
least), so that the run can be pinned to them. Nothing here depends on how fast the machine is:
only what the run records and how it marks it are checked.
Usage: benchcli_clusters.py BENCHCLI DATA_DIR
"""

import csv as csv_module
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLI, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MAKE_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device_trees", "make_tree.py")
# The kernel's CPU lists, written and read as the trees' maker does.
sys.dont_write_bytecode = True  # nothing written beside the trees
sys.path.insert(0, os.path.dirname(MAKE_TREE))
from make_tree import cpu_list, parse_cpus  # noqa: E402
WAIT = 240
CPU = "sys/devices/system/cpu"
# The CPUs the fake board has: those this machine allows, at most eight of them.
ALLOWED = sorted(os.sched_getaffinity(0))
BOARD = ALLOWED[:8]
LITTLE = BOARD[:max(1, len(BOARD) // 2)]
BIG = BOARD[len(LITTLE):]
SHORT = ["--tests", "0,1", "--min-seconds", "0.05", "--workers", "2", "--max-workers", "2"]


def cluster_text(cpus, kind, mhz):
    return "%s %s, %s, %s" % ("CPU" if len(cpus) == 1 else "CPUs", cpu_list(cpus), kind, mhz)


LITTLE_TEXT = cluster_text(LITTLE, "Cortex-A55", "408-1800 MHz")
BIG_TEXT = cluster_text(BIG, "Cortex-A76", "408-2400 MHz")


def write_atomically(path, text):
    """As the kernel's files change: whole, never half written."""
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class ClusterTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.env = dict(os.environ, XDG_STATE_HOME=os.path.join(self.work, "state"))

    def tree(self, name, *options):
        """A fake device made by make_tree.py in a folder of its own; its path."""
        root = os.path.join(self.work, name + "-" + str(len(os.listdir(self.work))))
        made = subprocess.run([sys.executable, MAKE_TREE, name, root] + list(options), capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        return root

    def run_on(self, root, name, *args):
        """A short run on the device 'root': its results, table and standard error."""
        out = os.path.join(self.work, name + ".json")
        csv = os.path.join(self.work, name + ".csv")
        result = subprocess.run([CLI, "run", "--data", DATA, "--json", out, "--csv", csv] + list(args),
                                capture_output=True, text=True, timeout=WAIT, cwd=self.work,
                                env=dict(self.env, BENCH565_DEVICE_ROOT=root))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            results = json.load(f)
        with open(csv, newline="") as f:
            results["csv_cluster"] = next(iter(csv_module.DictReader(f)))["cluster"]
        return out, results, result.stdout, result.stderr

    def expect_pinned(self, results, table, index, cpus, kind, text):
        cluster = results["cluster"]
        self.assertEqual((cluster["index"], cluster["cpus"], cluster["core_kind"]), (index, cpus, kind), cluster)
        self.assertEqual(results["clusters"], [LITTLE_TEXT, BIG_TEXT])
        self.assertEqual(len(results["worker_cpus"]), 2, results["worker_cpus"])
        for worker in results["worker_cpus"]:
            self.assertTrue(set(parse_cpus(worker)) <= set(cpus), (worker, cpus))
        self.assertEqual(results["conditions"]["affinity"], cpus)
        self.assertIn("cluster %d of 2: %s; workers on CPUs %s\n" % (index, text, ", ".join(results["worker_cpus"])),
                      table)
        self.assertTrue(re.search(r"clock: measured \d+-\d+ MHz, best \d+ \(none kept before\); the kernel said "
                                  r"\d+(-\d+)? MHz\n", table), table)
        self.assertGreater(results["clock"]["best_mhz"], 0)

    def test_big_little_runs_on_one_cluster_and_compare_tells_them_apart(self):
        root = self.tree("big_little", "--cpus", cpu_list(BOARD))
        big, by_default, table, _ = self.run_on(root, "big", *SHORT)
        self.expect_pinned(by_default, table, 1, BIG, "Cortex-A76", BIG_TEXT)
        self.assertEqual((by_default["cluster"]["min_khz"], by_default["cluster"]["max_khz"],
                          by_default["cluster"]["capacity"]), (408000, 2400000, 1024))
        self.assertEqual(by_default["csv_cluster"], "1: " + BIG_TEXT)
        little, on_little, table, _ = self.run_on(root, "little", "--cluster", "0", *SHORT)
        self.expect_pinned(on_little, table, 0, LITTLE, "Cortex-A55", LITTLE_TEXT)
        self.assertEqual(on_little["cluster"]["capacity"], 414)
        self.assertEqual(on_little["csv_cluster"], "0: " + LITTLE_TEXT)
        _, everywhere, table, _ = self.run_on(root, "all", "--cluster", "all", *SHORT)
        self.assertIsNone(everywhere["cluster"]["index"])
        self.assertEqual(everywhere["cluster"]["cpus"], ALLOWED)
        self.assertIn("every CPU of 2 clusters (not pinned): CPUs %s; workers on CPUs" % cpu_list(ALLOWED), table)
        self.assertEqual(everywhere["csv_cluster"], "all")
        # compare: the two clusters are no pair, unless forced.
        refused = subprocess.run([CLI, "compare", big, little], capture_output=True, text=True, timeout=WAIT)
        said = refused.stdout + refused.stderr
        self.assertEqual(refused.returncode, 1, said)
        self.assertIn("differ in the cluster", said)
        self.assertIn(BIG_TEXT, said)
        self.assertIn(LITTLE_TEXT, said)
        forced = subprocess.run([CLI, "compare", "--force", big, little], capture_output=True, text=True,
                                timeout=WAIT)
        self.assertEqual(forced.returncode, 0, forced.stdout + forced.stderr)

    def test_a_board_that_slows_flags_the_passes_after_it(self):
        root = self.tree("big_little", "--cpus", cpu_list(BOARD))
        cpufreq = os.path.join(root, CPU, "cpufreq")
        policies = [p for p in sorted(os.listdir(cpufreq))
                    if int(p[len("policy"):]) in BIG]
        # Steady to begin with: every big policy at its highest clock, the counters at 0.
        for p in policies:
            write_atomically(os.path.join(cpufreq, p, "scaling_cur_freq"), "2400000\n")
        for cpu in BOARD:
            os.makedirs(os.path.join(root, CPU, "cpu%d" % cpu, "thermal_throttle"))
            write_atomically(os.path.join(root, CPU, "cpu%d" % cpu, "thermal_throttle", "core_throttle_count"), "0\n")
        zone = os.path.join(root, "sys/devices/virtual/thermal/thermal_zone1")
        with open(os.path.join(zone, "type")) as f:
            self.assertEqual(f.read(), "bigcore0-thermal\n")
        stats = [os.path.join(cpufreq, p, "stats", "time_in_state") for p in policies
                 if os.path.getsize(os.path.join(cpufreq, p, "stats", "time_in_state")) > 0]

        out = os.path.join(self.work, "slowed.json")
        run = subprocess.Popen([CLI, "run", "--data", DATA, "--json", out, "--tests", "0,1", "--min-seconds", "0.5",
                                "--repeat", "2", "--workers", "2", "--max-workers", "2"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=self.work,
                               env=dict(self.env, BENCH565_DEVICE_ROOT=root))
        self.addCleanup(lambda: run.poll() is None and run.kill())
        table = []
        readers = [threading.Thread(target=lambda: table.append(run.stdout.read()), daemon=True)]
        readers[0].start()
        said = []
        while not said or not re.match(r"\S+: pass 1 of 8: 0 Blitting Test: [0-9.]+ fps", said[-1]):
            said.append(run.stderr.readline())
            self.assertTrue(said[-1], "".join(said))
        # The first pass is over: the board slows from now on.
        for p in policies:
            write_atomically(os.path.join(cpufreq, p, "scaling_cur_freq"), "1200000\n")
        write_atomically(os.path.join(zone, "temp"), "86500\n")
        readers.append(threading.Thread(target=lambda: said.extend(run.stderr), daemon=True))
        readers[1].start()
        rises = 0
        deadline = time.monotonic() + WAIT
        while run.poll() is None and time.monotonic() < deadline:
            rises += 1
            for cpu in BOARD:
                write_atomically(os.path.join(root, CPU, "cpu%d" % cpu, "thermal_throttle", "core_throttle_count"),
                                 "%d\n" % rises)
            # Its policies spend the time at 1200 MHz.
            for path in stats:
                with open(path) as f:
                    pairs = [line.split() for line in f.read().splitlines()]
                write_atomically(path, "".join("%s %d\n" % (khz, int(t) + (2 if khz == "1200000" else 0))
                                               for khz, t in pairs))
            time.sleep(0.02)
        self.assertEqual(run.wait(timeout=WAIT), 0, "".join(said))
        for reader in readers:
            reader.join(timeout=WAIT)
        run.stdout.close()
        run.stderr.close()
        with open(out) as f:
            results = json.load(f)
        for test in results["tests"]:
            seen = test["seen"]
            self.assertIn("frequency drop", test["causes"], seen)
            self.assertIn("throttled", test["causes"], seen)
            # Worker 1 started after worker 0 had made every pass: each of its passes saw it.
            for worker, passes in ((1, (1, 2)), (0, (2,))):
                for k in passes:
                    who = "worker %d pass %d: " % (worker, k)
                    self.assertIn(who + "kernel clock 1200 MHz, 50 % of the 2400 MHz it showed", seen)
                    self.assertIn(who + "bigcore0-thermal at 86.5 \u00b0C, above its passive trip 85.0 \u00b0C", seen)
                    self.assertTrue(any(re.fullmatch(re.escape(who) + r"throttle counters rose by [1-9]\d*", s)
                                        for s in seen), seen)
        # The first pass, before the board slowed, is not charged with what was written after it.
        first_pass = [s for s in results["tests"][0]["seen"] if s.startswith("worker 0 pass 1: ")]
        self.assertFalse([s for s in first_pass if re.search("kernel clock|thermal|throttle", s)], first_pass)
        self.assertTrue(any("warning: test 0 Blitting Test: " in line and " left out (" in line and
                            "kernel clock 1200 MHz" in line for line in said), "".join(said))
        self.assertIn("bigcore0-thermal 86.5", results["heat"]["zones_end"])
        self.assertIn("bigcore0-thermal 47.1", results["heat"]["zones_start"])

    def test_a_virtual_machine_has_a_measured_clock_and_nothing_else(self):
        root = self.tree("vm")
        _, results, table, said = self.run_on(root, "vm", *SHORT)
        self.assertEqual(results["clusters"], ["CPUs 0-3, AMD EPYC Processor, clock unknown"])
        self.assertEqual((results["cluster"]["min_khz"], results["cluster"]["max_khz"]), (None, None))
        self.assertGreater(results["clock"]["best_mhz"], 0)
        self.assertLessEqual(results["clock"]["low_mhz"], results["clock"]["high_mhz"])
        self.assertEqual(results["heat"], {"zones_start": [], "zones_end": [], "firmware": []})
        self.assertIn("; the kernel shows no clock\n", table)
        for test in results["tests"]:
            self.assertFalse({"frequency drop", "throttled", "slow core"} & set(test["causes"]), test)
            d = test["disturbance"]
            self.assertEqual((d["khz_low"], d["khz_high"], d["temperature_c"], d["throttle_events"]),
                             (None, None, None, None), d)
            self.assertGreater(test["clock_low_mhz"], 0)
            self.assertEqual(len(test["workers_clock_mhz"]), 2)
            self.assertFalse([s for s in test["seen"] if re.search("kernel|thermal|throttle|cooling|alarm", s)])

    def test_cluster_refusals(self):
        # A little cluster on a CPU this machine has not, beside one it may use.
        root = self.tree("big_little", "--cpus", "%d,60000" % BOARD[0])
        little = "CPU %d, Cortex-A55, 408-1800 MHz" % BOARD[0]
        clusters = "the clusters: 0: %s; 1: CPU 60000, Cortex-A76, 408-2400 MHz" % little
        allowed = cpu_list(ALLOWED)
        cases = [
            ("an index past the clusters", "2",
             "--cluster needs the index of a cluster, from 0 to 1, or all, not '2'; " + clusters),
            ("not an index", "big", "--cluster needs the index of a cluster, from 0 to 1, or all, not 'big'; " +
             clusters),
            ("a negative index", "-1", "--cluster needs the index of a cluster, from 0 to 1, or all, not '-1'; " +
             clusters),
            ("a control character", "1\x1b", "--cluster needs the index of a cluster, from 0 to 1, or all, not "
             "'1\\x1b'; " + clusters),
            ("a cluster of CPUs the run may not use", "1",
             "cluster 1 (CPU 60000, Cortex-A76, 408-2400 MHz) has none of the CPUs this run may use (%s); %s"
             % (allowed, clusters)),
        ]
        for name, value, message in cases:
            with self.subTest(name):
                out = os.path.join(self.work, "refused.json")
                result = subprocess.run([CLI, "run", "--data", DATA, "--json", out, "--cluster", value] + SHORT,
                                        capture_output=True, text=True, timeout=WAIT, cwd=self.work,
                                        env=dict(self.env, BENCH565_DEVICE_ROOT=root))
                self.assertEqual(result.returncode, 2, result.stderr)
                program = os.path.basename(CLI)
                self.assertEqual(result.stderr.splitlines(),
                                 ["%s run: %s" % (program, message), "(see %s run --help)" % program])
                self.assertFalse(os.path.exists(out))
        # The default there: the little cluster, the fastest the run may use.
        _, results, _, _ = self.run_on(root, "default", *SHORT)
        self.assertEqual((results["cluster"]["index"], results["cluster"]["cpus"]), (0, [BOARD[0]]))


if __name__ == "__main__":
    if len(BOARD) < 2:
        print("skipped: this machine lets the test use one CPU, too few for a board of two clusters")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
