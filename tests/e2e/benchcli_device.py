#!/usr/bin/python3
"""benchcli device on each fake device tree (tests/device_trees, read through
BENCH565_DEVICE_ROOT): every line it prints, exactly, but the measured clock's, which only has
its form checked (its figure is the machine's); on a tree make_tree.py writes with its CPUs
renumbered and hot; and the values of BENCH565_DEVICE_ROOT the command refuses (status 2,
one line naming the variable), through device and run.
Usage: benchcli_device.py BENCHCLI SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
NAME = os.path.basename(CLI)
TREES = os.path.join(SOURCE, "tests", "device_trees")
MAKE_TREE = os.path.join(TREES, "make_tree.py")
WAIT = 120
CLOCK = re.compile(r"^measured clock: [1-9][0-9]* MHz on CPU [0-9]+( \(moved from CPU [0-9]+\))?$")

INTEL = "12th Gen Intel(R) Core(TM) i3-1215U"
EXPECTED = {
    "big_little": [
        "cluster 0: CPUs 0-3, Cortex-A55, 408-1800 MHz; capacity 414",
        "  policy0: governor schedutil, kernel clock 1416 MHz",
        "cluster 1: CPUs 4-7, Cortex-A76, 408-2400 MHz; capacity 1024",
        "  policy4: governor schedutil, kernel clock 2400 MHz",
        "  policy6: governor performance, kernel clock 2208 MHz",
        None,
        "thermal zone 0: package-thermal, 45.2 °C, passive trip none",
        "thermal zone 1: bigcore0-thermal, 47.1 °C, passive trip 85.0 °C",
        "thermal zone 2: bigcore2-thermal, 46.2 °C, passive trip 85.0 °C",
        "thermal zone 3: littlecore-thermal, 44.4 °C, passive trip 85.0 °C",
        "thermal zone 4: center-thermal, 43.5 °C, passive trip 85.0 °C",
        "thermal zone 5: gpu-thermal, 42.6 °C, passive trip 85.0 °C",
        "thermal zone 6: npu-thermal, unknown, passive trip 85.0 °C",
        "cooling device 0: cpufreq-cpu0, state 0 of 7, slows the processor",
        "cooling device 1: cpufreq-cpu4, state 0 of 13, slows the processor",
        "cooling device 2: cpufreq-cpu6, state 0 of 13, slows the processor",
        "throttle counters: none",
        "hwmon alarms: none",
        "firmware throttle word: none",
    ],
    "single_cluster": [
        "cluster 0: CPUs 0-3, Cortex-A72, 600-1500 MHz; capacity 1024",
        "  policy0: governor ondemand, kernel clock 1500 MHz",
        None,
        "thermal zone 0: cpu-thermal, 61.8 °C, passive trip none",
        "cooling device 0: pwm-fan, state 2 of 4",
        "throttle counters: none",
        "hwmon alarm: rpi_volt in0_lcrit_alarm",
        "firmware throttle word: 0x50005: under-voltage now, throttled now, under-voltage since boot, "
        "throttled since boot",
    ],
    "x86_laptop": [
        "cluster 0: CPUs 4-7, %s E-core, 400-3300 MHz; capacity unknown" % INTEL,
        "  policy4: governor powersave, kernel clock 1800 MHz",
        "  policy5: governor powersave, kernel clock 2100 MHz",
        "  policy6: governor powersave, kernel clock 900 MHz",
        "  policy7: governor powersave, kernel clock 3300 MHz",
        "cluster 1: CPUs 0-3, %s P-core, 400-4400 MHz; capacity unknown" % INTEL,
        "  policy0: governor powersave, kernel clock 3912 MHz",
        "  policy1: governor powersave, kernel clock 1200 MHz",
        "  policy2: governor powersave, kernel clock 2800 MHz",
        "  policy3: governor powersave, kernel clock 400 MHz",
        None,
        "thermal zone 0: acpitz, 52.0 °C, passive trip 95.0 °C",
        "thermal zone 1: TCPU, 97.0 °C, passive trip 95.0 °C",
        "thermal zone 2: x86_pkg_temp, 63.0 °C, passive trip none",
        "cooling device 0: Processor, state 0 of 3, slows the processor",
        "cooling device 1: Processor, state 0 of 3, slows the processor",
        "cooling device 2: Processor, state 1 of 3, slows the processor",
        "cooling device 3: Processor, state 0 of 3, slows the processor",
        "cooling device 4: intel_powerclamp, state 0 of 50",
        "cooling device 5: TCC Offset, state 0 of 63",
        "throttle counters of CPU 0: core 12, package 40",
        "throttle counters of CPU 1: core 12, package 40",
        "throttle counters of CPU 2: core 3, package 40",
        "throttle counters of CPU 3: core 3, package 40",
        "throttle counters of CPU 4: core 0, package 40",
        "throttle counters of CPU 5: core 0, package 40",
        "throttle counters of CPU 6: core 0, package 40",
        "throttle counters of CPU 7: core 0, package unknown",
        "hwmon alarms: none",
        "firmware throttle word: none",
    ],
    "vm": [
        "cluster 0: CPUs 0-3, AMD EPYC Processor, clock unknown; capacity unknown",
        "  cpufreq policies: none",
        None,
        "thermal zones: none",
        "cooling devices: none",
        "throttle counters: none",
        "hwmon alarms: none",
        "firmware throttle word: none",
    ],
}


def run(args, root=None, **more):
    env = dict(os.environ)
    env.pop("BENCH565_DEVICE_ROOT", None)
    if root is not None:
        env["BENCH565_DEVICE_ROOT"] = root
    return subprocess.run([CLI] + args, capture_output=True, timeout=WAIT, env=env, **more)


class DeviceCommandTest(unittest.TestCase):
    def check_lines(self, root, expected):
        result = run(["device"], root)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        lines = result.stdout.decode("utf-8").splitlines()
        self.assertEqual(len(lines), len(expected), lines)
        for line, want in zip(lines, expected):
            if want is None:
                self.assertRegex(line, CLOCK)
            else:
                self.assertEqual(line, want)

    def test_each_tree(self):
        for tree, expected in EXPECTED.items():
            with self.subTest(tree=tree):
                self.check_lines(os.path.join(TREES, tree), expected)
                # A trailing slash names the same folder.
                self.check_lines(os.path.join(TREES, tree) + "/", expected)

    def test_a_renumbered_hot_tree(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        tree = os.path.join(work, "tree")
        made = subprocess.run(["/usr/bin/python3", MAKE_TREE, "big_little", tree, "--cpus", "2,5", "--hot"],
                              capture_output=True, text=True, timeout=WAIT)
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        expected = list(EXPECTED["big_little"])
        expected[0:5] = ["cluster 0: CPU 2, Cortex-A55, 408-1800 MHz; capacity 414",
                         "  policy2: governor schedutil, kernel clock 1416 MHz",
                         "cluster 1: CPU 5, Cortex-A76, 408-2400 MHz; capacity 1024",
                         "  policy5: governor schedutil, kernel clock 2400 MHz"]
        expected[expected.index("thermal zone 1: bigcore0-thermal, 47.1 °C, passive trip 85.0 °C")] = \
            "thermal zone 1: bigcore0-thermal, 86.5 °C, passive trip 85.0 °C"
        expected[-6:-3] = ["cooling device 0: cpufreq-cpu2, state 0 of 7, slows the processor",
                           "cooling device 1: cpufreq-cpu5, state 3 of 13, slows the processor"]
        self.check_lines(tree, expected)

    def test_the_machines_own_root(self):
        # Unset or empty: the machine's own /sys and /proc; at least one cluster and the clock.
        for root in (None, ""):
            with self.subTest(root=root):
                result = run(["device"], root)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                lines = result.stdout.decode("utf-8").splitlines()
                self.assertRegex(lines[0], r"^cluster 0: CPUs? [0-9]")
                self.assertEqual(len([line for line in lines if CLOCK.match(line)]), 1, lines)

    def test_help_and_wrong_usage(self):
        result = run(["device", "--help"])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"BENCH565_DEVICE_ROOT", result.stdout)
        result = run(["device", "--bogus"])
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), "%s device: unknown argument '--bogus'\n(see %s device --help)\n"
                         % (NAME, NAME))
        result = run(["--help"])
        self.assertIn(b"\n  device ", result.stdout)

    def test_roots_refused(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        plain = os.path.join(work, "plain")
        with open(plain, "w") as f:
            f.write("not a folder\n")
        dangling = os.path.join(work, "dangling")
        os.symlink(os.path.join(work, "nowhere"), dangling)
        long_root = "/" + "a" * 5000
        cases = [
            ("a relative path", "tests/device_trees/vm", "'tests/device_trees/vm' is not an absolute path"),
            ("a dot path", "./vm", "'./vm' is not an absolute path"),
            ("missing", os.path.join(work, "missing"), "'%s': No such file or directory" % os.path.join(work, "missing")),
            ("a file", plain, "'%s' is not a folder" % plain),
            ("a dangling link", dangling, "'%s': No such file or directory" % dangling),
            ("a line break in it", "/tmp/a\nb", "'/tmp/a\\x0ab': No such file or directory"),
            ("an escape sequence", "\x1b[31m", "'\\x1b[31m' is not an absolute path"),
            ("too long", long_root, "longer than 4096 bytes (5001)"),
        ]
        commands = [["device"], ["run", "--data", os.path.join(SOURCE, "data"), "--tests", "0", "--frames", "1",
                                 "--workers", "1", "--max-workers", "1", "--min-seconds", "0"]]
        for name, root, why in cases:
            for command in commands:
                with self.subTest(case=name, command=command[0]):
                    result = run(command, root, cwd=work)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.decode(), "%s: BENCH565_DEVICE_ROOT: %s\n" % (NAME, why))
        # The run wrote nothing where it was started.
        self.assertEqual(sorted(os.listdir(work)), ["dangling", "plain"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
