#!/usr/bin/python3
"""The fake device trees are what tests/device_trees/make_tree.py writes: its check passes on
the checked-in trees and fails, naming the file, on a copy with a file changed, missing or
added, or a link moved; the big.LITTLE tree with its CPUs renumbered (0-7 is the checked-in
one; fewer CPUs split into a little and a big cluster); and the arguments it refuses.
Usage: device_trees_generator.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
TREES = os.path.join(SOURCE, "tests", "device_trees")
MAKE_TREE = os.path.join(TREES, "make_tree.py")
WAIT = 120
CPU = "sys/devices/system/cpu"


def make_tree(*args):
    return subprocess.run(["/usr/bin/python3", MAKE_TREE] + list(args), capture_output=True, text=True, timeout=WAIT)


def contents(folder):
    """Every file and link under folder: relative path -> ("file", text) or ("link", target)."""
    found = {}
    for base, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(base, name)
            rel = os.path.relpath(full, folder)
            if os.path.islink(full):
                found[rel] = ("link", os.readlink(full))
            elif os.path.isfile(full):
                with open(full, encoding="utf-8") as f:
                    found[rel] = ("file", f.read())
    return found


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def test_checked_in_trees_are_its_output(self):
        result = make_tree("--check", TREES)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "every tree is what make_tree.py writes\n", ""))

    def test_check_names_what_differs(self):
        def change(path, text):
            with open(path, "w") as f:
                f.write(text)

        def relink(path, target):
            os.remove(path)
            os.symlink(target, path)

        cases = [
            ("a changed value", lambda t: change(os.path.join(t, "big_little", CPU, "cpufreq/policy4/cpuinfo_max_freq"),
                                                 "2256000\n"),
             "big_little/%s/cpufreq/policy4/cpuinfo_max_freq: '2256000\\n', expected '2400000\\n'" % CPU),
            ("a missing file", lambda t: os.remove(os.path.join(t, "vm", "proc", "cpuinfo")), "vm/proc/cpuinfo: missing"),
            ("an added file", lambda t: change(os.path.join(t, "x86_laptop", "extra"), "1\n"),
             "x86_laptop/extra: '1\\n', expected None"),
            ("a moved link", lambda t: relink(os.path.join(t, "big_little", CPU, "cpu5", "cpufreq"), "../cpufreq/policy6"),
             "big_little/%s/cpu5/cpufreq: a link to ../cpufreq/policy6, expected ../cpufreq/policy4" % CPU),
            ("a tree it does not make", lambda t: os.mkdir(os.path.join(t, "other")),
             "other: not a tree this script makes"),
        ]
        for name, edit, line in cases:
            with self.subTest(case=name):
                copy = os.path.join(self.work, name.replace(" ", "_"))
                shutil.copytree(TREES, copy, symlinks=True, ignore=shutil.ignore_patterns("__pycache__"))
                edit(copy)
                result = make_tree("--check", copy)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(line + "\n", result.stdout)
                self.assertTrue(result.stdout.endswith("1 difference(s)\n"), result.stdout)

    def test_renumbered(self):
        out = os.path.join(self.work, "all")
        self.assertEqual(make_tree("big_little", out, "--cpus", "0-7").returncode, 0)
        self.assertEqual(contents(out), contents(os.path.join(TREES, "big_little")))

        def tree(cpus):
            folder = os.path.join(self.work, cpus.replace(",", "_"))
            result = make_tree("big_little", folder, "--cpus", cpus)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            return contents(folder)

        two = tree("2,5")
        self.assertEqual(two["%s/online" % CPU], ("file", "2,5\n"))
        self.assertEqual(two["%s/cpu2/cpufreq" % CPU], ("link", "../cpufreq/policy2"))
        self.assertEqual(two["%s/cpu5/cpufreq" % CPU], ("link", "../cpufreq/policy5"))
        self.assertEqual(two["%s/cpufreq/policy5/related_cpus" % CPU], ("file", "5\n"))
        self.assertEqual(two["%s/cpufreq/policy5/cpuinfo_max_freq" % CPU], ("file", "2400000\n"))
        self.assertEqual(two["%s/cpu2/cpu_capacity" % CPU], ("file", "414\n"))
        self.assertEqual(two["sys/devices/virtual/thermal/cooling_device1/type"], ("file", "cpufreq-cpu5\n"))
        self.assertNotIn("%s/cpu0/cpufreq" % CPU, two)
        self.assertEqual(sorted(k for k in two if k.startswith(CPU + "/cpufreq/") and k.endswith("related_cpus")),
                         ["%s/cpufreq/policy%d/related_cpus" % (CPU, p) for p in (2, 5)])
        three = tree("0-2")
        self.assertEqual([three["%s/cpufreq/policy%d/related_cpus" % (CPU, p)] for p in (0, 1, 2)],
                         [("file", "0\n"), ("file", "1\n"), ("file", "2\n")])
        self.assertEqual(three["%s/cpufreq/policy2/cpuinfo_max_freq" % CPU], ("file", "2400000\n"))

    def test_refusals(self):
        full = os.path.join(self.work, "full")
        os.mkdir(full)
        with open(os.path.join(full, "x"), "w") as f:
            f.write("")
        empty = os.path.join(self.work, "empty")
        os.mkdir(empty)
        cases = [
            (["big_little", "OUT", "--cpus", "5"], "--cpus: a big.LITTLE tree needs two CPUs at the least"),
            (["big_little", "OUT", "--cpus", "a"], "--cpus: 'a' is not a CPU list such as 0-3,6"),
            (["big_little", "OUT", "--cpus", "3-1"], "--cpus: '3-1' is not a CPU list such as 0-3,6"),
            (["big_little", "OUT", "--cpus", "1,1"], "--cpus: '1,1' names a CPU twice"),
            (["big_little", "OUT", "--cpus", "65536,1"], "--cpus: '65536,1' is not a CPU list such as 0-3,6"),
            (["vm", "OUT", "--cpus", "0,1"], "--cpus and --hot are for big_little only"),
            (["big_little", full], "%s: exists and is not an empty folder" % full),
            (["phone", "OUT"], "usage: make_tree.py NAME OUT [--cpus LIST] [--hot], NAME one of "
                               "big_little, single_cluster, x86_laptop, vm"),
            (["big_little", "OUT", "--cold"], "unknown option '--cold' (see the top of this file)"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                args = [os.path.join(self.work, "out") if a == "OUT" else a for a in args]
                result = make_tree(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", "make_tree.py: %s\n" % message))
                self.assertFalse(os.path.exists(os.path.join(self.work, "out")))
        # An empty folder is written into.
        self.assertEqual(make_tree("vm", empty).returncode, 0)
        self.assertEqual(contents(empty), contents(os.path.join(TREES, "vm")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
