#!/usr/bin/python3
"""The report's failure records (HOST.failed beside the results files, left by the fleet for a
host that gave none), through the real report tool: one folder holding a table of records,
good and bad. A record is read as a regular file of the folder only, never through a link
(the page holds nothing of what a link leads to), never waited on (a pipe), at most 64 KiB of
it (said to be cut), its bytes that are not UTF-8 and its control characters shown as \\xNN;
a record that cannot be read so is named in the page as an unreadable failure record, and the
page is made all the same.
Usage: report_failure_records.py
"""

import html
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPORT = os.path.join(ROOT, "programs", "report", "report.py")
FIXTURES = os.path.join(ROOT, "programs", "report", "tests", "fixtures")
SECRET = "SECRET-7f3a-only-in-the-target"
CUT = " ... (cut: the record holds more than 65536 bytes)"
JUNK = bytes(range(256)) + b"\0\0tail"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class FailureRecordTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.results = os.path.join(self.work, "fleet-results", "handheld")
        os.makedirs(self.results)
        for name in ("handheld-quiet.json", "handheld-busy.json"):
            shutil.copy(os.path.join(FIXTURES, name), self.results)
        outside = os.path.join(self.work, "outside")
        os.mkdir(outside)
        self.secret = os.path.join(outside, "shadow")
        with open(self.secret, "w") as f:
            f.write(SECRET + "\nsecond line\n")
        os.mkfifo(os.path.join(outside, "pipe"))

    def record(self, name):
        return os.path.join(self.results, name + ".failed")

    def test_each_record_is_read_safely_or_named_unreadable(self):
        # (host, how its record is made, what the page says of it)
        cases = [
            ("good", lambda p: write(p, b"unreachable: Connection refused\n"),
             "unreachable: Connection refused"),
            ("link-out", lambda p: os.symlink(self.secret, p),
             "unreadable failure record: a symbolic link, not followed"),
            ("link-pipe", lambda p: os.symlink(os.path.join(self.work, "outside", "pipe"), p),
             "unreadable failure record: a symbolic link, not followed"),
            ("link-dangling", lambda p: os.symlink(os.path.join(self.work, "gone"), p),
             "unreadable failure record: a symbolic link, not followed"),
            ("folder", os.mkdir, "unreadable failure record: a folder"),
            ("pipe", os.mkfifo, "unreadable failure record: a pipe"),
            ("socket", self.bind_socket, "unreadable failure record: a socket"),
            ("huge", lambda p: write(p, b"y" * (16 << 20)), "y" * 65536 + CUT),
            ("just-64k", lambda p: write(p, b"z" * 65536), "z" * 65536),
            ("junk", lambda p: write(p, JUNK), None),
            ("cut-in-a-character", lambda p: write(p, b"a" * 65535 + "\u20ac".encode()),
             "a" * 65535 + "\\xe2" + CUT),
            ("empty", lambda p: write(p, b""), "no reason given"),
        ]
        if os.geteuid() != 0:  # root reads any file
            cases.append(("unreadable", lambda p: (write(p, b"x"), os.chmod(p, 0)),
                          "unreadable failure record: Permission denied"))
        for host, make, _ in cases:
            make(self.record(host))
        out = os.path.join(self.work, "report.html")
        result = subprocess.run(["/usr/bin/python3", REPORT, self.results, "-o", out, "--csv"], capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("%d hosts failed" % len(cases), result.stdout)
        with open(out, encoding="utf-8") as f:
            page = f.read()
        self.assertNotIn(SECRET, page)
        self.assertNotIn("second line", page)
        # The page holds no control character but line breaks and tabs of its own.
        self.assertEqual([c for c in page if ord(c) < 32 and c not in "\n\t"], [])
        # Nothing of a record past its first 64 KiB: the page is far smaller than the huge one.
        self.assertLess(len(page.encode()), 4 << 20)
        block = page[page.index('<div class="warnings"'):]
        items = {}
        for item in block.split('<li class="warning">')[1:]:
            host = item[item.index("<b>") + 3:item.index("</b>")]
            items[html.unescape(host)] = html.unescape(item[item.index("<ul><li>") + 8:item.index("</li></ul>")])
        self.assertEqual(sorted(items), sorted(c[0] for c in cases))
        for host, _, reason in cases:
            with self.subTest(host):
                if reason is not None:
                    self.assertEqual(items[host], reason)
                self.assertIn("(%s)" % html.escape(self.record(host)), page)
        junk = items["junk"]
        self.assertIn("\\x00\\x00tail", junk)
        self.assertIn("\\x1b", junk)
        self.assertIn("\\xff", junk)
        self.assertIn("!\"#$%&", junk)
        # The tables written beside the page say the same.
        with open(os.path.join(self.work, "report-warnings.csv"), encoding="utf-8") as f:
            warnings = f.read()
        self.assertNotIn(SECRET, warnings)
        self.assertIn("unreadable failure record: a symbolic link, not followed", warnings)

    def bind_socket(self, path):
        s = socket.socket(socket.AF_UNIX)
        self.addCleanup(s.close)
        s.bind(path)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
