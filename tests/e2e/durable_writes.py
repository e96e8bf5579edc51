#!/usr/bin/python3
"""Every file the companion command and the report tool write is whole on the disk before it
takes its name: written to a temporary file, synced (fsync), closed, and only then renamed
over the name, as Debian's strace sees the system calls.
Usage: durable_writes.py BENCHCLI DATA_DIR REPORT_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, DATA, REPORT = (os.path.abspath(a) for a in sys.argv[1:4])
CALLS = "openat,open,creat,fsync,fdatasync,close,rename,renameat,renameat2"
CALL = re.compile(r"^\d+ +(\w+)\((.*)\) += (-?\d+)")


def traced(work, command):
    """The system calls of 'command' (and its children) as (name, arguments, result)."""
    log = os.path.join(work, "strace.log")
    # The leak checker cannot work under ptrace; leaks are the other tests' business.
    options = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if o)
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=" + CALLS, "-o", log] + command, cwd=work,
                            capture_output=True, text=True, timeout=600, env=dict(os.environ, ASAN_OPTIONS=options))
    with open(log) as f:
        calls = [m.groups() for m in map(CALL.match, f) if m]
    os.unlink(log)
    return result, [(name, args, int(ret)) for name, args, ret in calls]


def check_durable(test, calls, path):
    """A temporary file beside 'path' opened, synced and closed, then renamed over it."""
    quoted = '"%s"' % path
    renames = [i for i, (name, args, ret) in enumerate(calls)
               if name.startswith("rename") and args.rstrip().endswith(quoted) and ret == 0]
    test.assertEqual(len(renames), 1, "no rename onto %s" % path)
    temporary = re.search(r'"([^"]+)"', calls[renames[0]][1]).group(1)
    test.assertEqual(os.path.dirname(temporary), os.path.dirname(path))
    opened = [i for i, (name, args, ret) in enumerate(calls[:renames[0]])
              if name in ("openat", "open", "creat") and '"%s"' % temporary in args and "O_CREAT" in args and ret >= 0]
    test.assertEqual(len(opened), 1, "the temporary file %s is not created before the rename" % temporary)
    fd = calls[opened[0]][2]
    between = calls[opened[0] + 1:renames[0]]
    synced = [i for i, (name, args, ret) in enumerate(between) if name in ("fsync", "fdatasync") and
              args.strip() == str(fd) and ret == 0]
    closed = [i for i, (name, args, ret) in enumerate(between) if name == "close" and args.strip() == str(fd)]
    test.assertTrue(synced, "%s: its temporary file is not synced before the rename" % path)
    test.assertTrue(closed, "%s: its temporary file is not closed before the rename" % path)
    test.assertLess(synced[0], closed[0], "%s: synced after closing" % path)


class DurableWriteTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def test_the_companions_outputs_are_synced_before_their_rename(self):
        outputs = [self.path(n) for n in ("r.json", "r.csv", "r.bmp")]
        with open(outputs[1], "w"):
            pass  # an existing (empty) CSV file: the rows are appended through a new file
        result, calls = traced(self.work, [CLI, "run", "--data", DATA, "--tests", "0", "--frames", "1", "--repeat",
                                           "1", "--min-seconds", "0", "--json", outputs[0], "--csv", outputs[1],
                                           "--results-bmp", outputs[2]])
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in outputs:
            with self.subTest(path=os.path.basename(path)):
                check_durable(self, calls, path)
        frame = self.path("f.bmp")
        result, calls = traced(self.work, [CLI, "frame", "--data", DATA, "0", "0", frame])
        self.assertEqual(result.returncode, 0, result.stderr)
        check_durable(self, calls, frame)

    def test_the_reports_page_and_tables_are_synced_before_their_rename(self):
        fixture = os.path.join(REPORT, "tests", "fixtures", "handheld-quiet.json")
        page = self.path("p.html")
        result, calls = traced(self.work, ["/usr/bin/python3", os.path.join(REPORT, "report.py"), fixture, "-o", page,
                                           "--csv"])
        self.assertEqual(result.returncode, 0, result.stderr)
        written = [page] + [self.path("p-%s.csv" % n) for n in ("devices", "conditions", "warnings", "tests",
                                                                 "overall", "frame-times")]
        for path in written:
            with self.subTest(path=os.path.basename(path)):
                check_durable(self, calls, path)


if __name__ == "__main__":
    if not shutil.which("strace"):
        print("strace is not installed (scripts/setup.sh test installs it)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v"])
