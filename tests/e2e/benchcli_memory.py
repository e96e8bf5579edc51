#!/usr/bin/python3
"""The memory of a run does not grow with its length.

A worker keeps of each run's frames a summary of bounded size and sends it in one line of
bounded length, so a run of the fastest test (the most frames a second) takes as much memory
for a long --min-seconds as for a short one. Each run is started from a Python process of its
own, whose children's peak resident set (the command and the worker it waited for) is that of
the run alone. The two peaks are compared, not any time: on a fast machine a worker that kept
every frame grew by some 40 bytes a frame, tens of MB over the longer run; on a slow one the
check still holds for a run whose memory is bounded.

Usage: benchcli_memory.py BENCHCLI DATA_DIR
"""
import json
import math
import os
import subprocess
import sys
import tempfile

CLI, DATA = sys.argv[1], sys.argv[2]
SHORT, LONG = 1, 7  # --min-seconds of the two runs
# What may differ between two runs of the same memory: the allocator's and the stack's pages.
MARGIN_KB = 8 * 1024

# Runs the command given as its arguments and prints its status and its children's peak
# resident set in kB; the command's standard error passes through.
PROBE = """
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(seconds, folder):
    """The peak resident set in kB of a run of test 0 for 'seconds', and its test's results."""
    results = os.path.join(folder, "run-%d.json" % seconds)
    command = [CLI, "run", "--tests", "0", "--workers", "1", "--max-workers", "1", "--min-seconds", str(seconds),
               "--data", DATA, "--frame-times", "--json", results]
    with open(os.path.join(folder, "err-%d" % seconds), "w+") as err:
        probe = subprocess.run([sys.executable, "-c", PROBE] + command, stdout=subprocess.PIPE, stderr=err, text=True)
        err.seek(0)
        errors = err.read()
    words = probe.stdout.split()
    if probe.returncode != 0 or len(words) != 2:
        fail("the probe of %s: status %d, %r %s" % (command, probe.returncode, probe.stdout, errors))
    if words[0] != "0":
        fail("run --min-seconds %d: status %s: %s" % (seconds, words[0], errors))
    with open(results) as f:
        test = json.load(f)["tests"][0]
    return int(words[1]), test


def check_frame_times(seconds, test):
    """One run: every k-th of its frames, k the smallest power of the range's base (the least
    prime that does not divide its length) that keeps at most 2000."""
    drawn, stride, times = test["frames_drawn"], test["frame_times_stride"], test["frame_times_ms"]
    base = next(b for b in (2, 3, 5, 7, 11, 13) if test["frames"] % b)
    k = 1
    while math.ceil(drawn / k) > 2000:
        k *= base
    if stride != k or len(times) != math.ceil(drawn / k):
        fail("run --min-seconds %d: %d frame times at stride %d of %d frames drawn" %
             (seconds, len(times), stride, drawn))
    if not test["median_ms"] <= test["p95_ms"] <= test["max_ms"] or max(times) > test["max_ms"] + 6e-5:
        fail("run --min-seconds %d: median %s, p95 %s, max %s" % (seconds, test["median_ms"], test["p95_ms"],
                                                                 test["max_ms"]))


with tempfile.TemporaryDirectory() as folder:
    short_kb, short = run(SHORT, folder)
    long_kb, long = run(LONG, folder)
print("--min-seconds %d: %d frames, peak %d kB; --min-seconds %d: %d frames, peak %d kB" %
      (SHORT, short["frames_drawn"], short_kb, LONG, long["frames_drawn"], long_kb))
if long_kb > short_kb + MARGIN_KB:
    fail("a run of %d s took %d kB more at its peak than one of %d s (%d frames drawn more): its memory grows "
         "with its length" % (LONG, long_kb - short_kb, SHORT, long["frames_drawn"] - short["frames_drawn"]))
check_frame_times(SHORT, short)
check_frame_times(LONG, long)
print("ok")
