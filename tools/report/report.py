#!/usr/bin/python3
"""report.py: one HTML page comparing the results files of many runs of the companion command
(benchcli_<profile> run --json), with charts, a baseline and the warnings of runs that
cannot be compared with it. Needs Debian's python3-matplotlib and python3-pil
(scripts/setup.sh report); runs with Debian's /usr/bin/python3, which has them.

Exit status: 0 written; 1 a results file or picture that cannot be read or is malformed, or an
output that cannot be written; 2 wrong usage.
"""

import argparse
import datetime
import os
import sys
import tempfile

from failures import add_to, read_failures
from results import ResultsError, printable, read_results, results_paths, unique_labels

PROGRAM = "report.py"

EPILOG = """\
A folder stands for the .json files in it. The results screen of a run (run --results-bmp) is
shown when a BMP of the same name lies beside its file (pi4.json and pi4.bmp); the frame time
distributions, for the runs made with --frame-times.

Runs that cannot be compared fairly with the baseline (another profile, resolution, mode,
--frames, --scale, frame ranges or data files, or a run whose checkpoint pictures differed or
that was interrupted) are named in a warning block and kept out of the charts. So is each host
that gave no results, from a file HOST.failed in a folder named (its text says why), as a tool
that gathers the files of many devices leaves it.

--csv also writes the tables as CSV files beside the page, named after it: for report.html,
report-devices.csv, report-conditions.csv, report-warnings.csv, report-tests.csv,
report-overall.csv and report-frame-times.csv.

Every output is written to a temporary file beside it and renamed into place, so that it is
whole or not there; the exit status is 1 for a results file that cannot be read or is not
one (the message names it and the fault), 2 for wrong usage.
"""


def fail(message):
    sys.stderr.write("%s: %s\n" % (PROGRAM, message))
    sys.exit(1)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     description="Makes one self-contained HTML page comparing results files.")
    parser.add_argument("results", nargs="+", metavar="RESULTS",
                        help="results files of 'run --json' (formats 1 and 2), or folders of them")
    parser.add_argument("-o", "--output", default="report.html", metavar="FILE.html",
                        help="the page to write (default: report.html)")
    parser.add_argument("--baseline", metavar="LABEL",
                        help="the run the others are compared with, by label or file name (default: the first file)")
    parser.add_argument("--csv", action="store_true", help="also write the tables as CSV files beside the page")
    parser.add_argument("--title", default="bench565 results", help="the page's title")
    args = parser.parse_args(argv)
    if not args.output.lower().endswith(".html"):
        parser.error("--output %s: the page's name must end in .html" % printable(args.output))
    folder = os.path.dirname(os.path.abspath(args.output))
    if os.path.isdir(args.output):
        parser.error("--output %s is a folder" % printable(args.output))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK | os.X_OK):
        parser.error("--output %s: cannot write into %s" % (printable(args.output), printable(folder)))
    if not args.title.strip():
        parser.error("--title needs some text")
    args.parser = parser
    return args


def choose_baseline(runs, wanted, parser):
    if wanted is None:
        return runs[0]
    for key in (lambda r: r.label, lambda r: r.recorded_label, lambda r: r.path, lambda r: os.path.basename(r.path),
                lambda r: os.path.splitext(os.path.basename(r.path))[0]):
        found = [r for r in runs if key(r) == wanted]
        if len(found) == 1:
            return found[0]
        if len(found) > 1:
            parser.error("--baseline %s names %d runs (%s); give one of their labels as shown there" % (
                printable(wanted), len(found), ", ".join(printable(r.label) for r in found)))
    parser.error("--baseline %s is none of the runs: %s" % (printable(wanted), ", ".join(printable(r.label) for r in runs)))


def write_all(texts):
    """Writes every {path: text} to a temporary file beside it, then renames them all into
    place; on any failure removes the temporary files and stops with status 1."""
    mask = os.umask(0)
    os.umask(mask)
    temporary = {}
    try:
        for path, text in texts.items():
            handle, name = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)),
                                            prefix="." + os.path.basename(path) + ".", suffix=".tmp")
            temporary[path] = name
            with os.fdopen(handle, "w", encoding="utf-8", newline="") as f:
                f.write(text)
                f.flush()
                os.fchmod(f.fileno(), 0o666 & ~mask)
        for path, name in temporary.items():
            os.replace(name, path)
    except OSError as e:
        for name in temporary.values():
            if os.path.exists(name):
                os.unlink(name)
        fail("cannot write %s: %s" % (printable(e.filename or "the output"), e.strerror or e))


def main(argv=None):
    args = parse_arguments(argv)
    try:
        runs = [read_results(path) for path in results_paths(args.results)]
        failures = read_failures(args.results)
    except ResultsError as e:
        fail(str(e))
    try:
        import charts
        import page
        import tables
    except ImportError as e:
        fail("%s; install Debian's python3-matplotlib and python3-pil (scripts/setup.sh report) and run the "
             "report with /usr/bin/python3" % e)
    unique_labels(runs)
    baseline = choose_baseline(runs, args.baseline, args.parser)
    report = tables.build(runs, baseline)
    add_to(report, failures)
    pictures = {}
    for run in runs:
        if run.bmp_path:
            try:
                pictures[run.bmp_path] = charts.bmp_to_png(run.bmp_path)
            except Exception as e:  # PIL raises many kinds for a damaged picture
                fail("%s: not a readable BMP picture: %s" % (printable(run.bmp_path), e))
    made = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    texts = {args.output: page.render(args.title, runs, baseline, report, pictures, made)}
    if args.csv:
        texts.update(tables.csv_texts(report, args.output))
    write_all(texts)
    excluded = sum(1 for w in report["warnings"] if w["excluded"] and not w.get("failed"))
    print("%s: wrote %s: %d runs, baseline %s, %d not compared%s%s" % (
        PROGRAM, printable(args.output), len(runs), printable(baseline.label), excluded,
        ", %d hosts failed" % len(failures) if failures else "",
        "; and %d CSV files" % (len(texts) - 1) if args.csv else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
