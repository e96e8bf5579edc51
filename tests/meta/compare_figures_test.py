#!/usr/bin/python3
"""benchmarks/compare_figures.py, run as the figure check runs it, on small pages and measured
tables: each case a page's table, a measured one, the status and a line the output must hold."""
import os
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.abspath(sys.argv[1]), "benchmarks", "compare_figures.py")
HEADER = "| draw function | armhf guest instructions | unit |\n|---|---|---|\n"


def table(*rows, header=HEADER):
    return header + "".join("| %s |\n" % " | ".join(row) for row in rows)


BUNNY = ("renderBunny", "26600000", "per frame")
FILL = ("renderFill", "0.55", "per pixel")
CASES = [
    # what the page shows | what was measured | status | a line of the output
    (table(FILL, BUNNY), table(FILL, BUNNY), 0, ""),
    (table(FILL, ("renderBunny", "26.6e6", "per frame")), table(FILL, ("renderBunny", "27100000", "per frame")), 0, ""),
    (table(("renderBunny", "24700000", "per frame")), table(BUNNY), 1,
     "page.md: renderBunny, armhf guest instructions: the page says 24700000, measured 26600000 (+7.7 %)"),
    (table(FILL), table(("renderFill", "0.50", "per pixel")), 1,
     "page.md: renderFill, armhf guest instructions: the page says 0.55, measured 0.50 (-9.1 %)"),
    (table(("renderFill", "0.00", "per pixel")), table(("renderFill", "0.004", "per pixel")), 0, ""),
    (table(("renderFill", "0.00", "per pixel")), table(("renderFill", "0.01", "per pixel")), 1,
     "page.md: renderFill, armhf guest instructions: the page says 0.00, measured 0.01"),
    (table(("renderFill", "", "per pixel")), table(FILL), 1,
     "page.md: renderFill, armhf guest instructions: the page says nothing, measured 0.55"),
    (table(FILL), table(FILL, BUNNY), 1, "page.md: no row 'renderBunny' in the table of draw function | armhf guest instructions | unit"),
    (table(FILL, header="| draw function | aarch64 guest instructions | unit |\n|---|---|---|\n"), table(FILL), 1,
     "page.md: no table with the columns draw function | armhf guest instructions | unit"),
    (table(("renderFill", "0.55")), table(FILL), 1, "page.md: the row 'renderFill' has 2 cells, the measured one 3"),
    ("Some text.\n\n" + table(FILL) + "\nMore text.\n\n" + table(("x", "1"), header="| a | b |\n|---|---|\n"),
     table(FILL), 0, ""),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    page, measured = os.path.join(work, "page.md"), os.path.join(work, "measured.md")
    for shown, got, status, line in CASES:
        open(page, "w").write(shown)
        open(measured, "w").write(got)
        run = subprocess.run([TOOL, "page.md", measured], cwd=work, capture_output=True, text=True, timeout=60)
        lines = run.stdout.splitlines()
        if run.returncode != status or (line and line not in lines) or (status == 0 and run.stdout):
            print("FAIL: page %r, measured %r: status %d (expected %d), output %r (expected the line %r)"
                  % (shown, got, run.returncode, status, run.stdout, line))
            failures += 1
        if status == 1 and not (lines and lines[-1].startswith("compare_figures: ")):
            print("FAIL: no closing line for %r: %r" % (got, run.stdout))
            failures += 1
    # Wrong usage and a file that cannot be read: status 2, a message on stderr.
    for args in ([TOOL, page], [TOOL, page, os.path.join(work, "missing.md")]):
        run = subprocess.run(args, capture_output=True, text=True, timeout=60)
        if run.returncode != 2 or not run.stderr:
            print("FAIL: %s: status %d, stderr %r" % (args[1:], run.returncode, run.stderr))
            failures += 1
print("compare_figures: %s" % ("ok" if failures == 0 else "%d failures" % failures))
sys.exit(1 if failures else 0)
