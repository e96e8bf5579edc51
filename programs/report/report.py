#!/usr/bin/python3
"""report.py: one HTML page comparing the results files of many runs of the companion command
(benchcli_<profile> run --json), with charts, a baseline and the warnings of runs that
cannot be compared with it. Needs Debian's python3-matplotlib and python3-pil
(scripts/setup.sh report); runs with Debian's /usr/bin/python3, which has them.

Exit status: 0 written; 1 a results file or picture that cannot be read or is malformed, or an
output that cannot be written; 2 wrong usage (also an output that is one of the inputs); 129,
130 or 143 stopped by SIGHUP, SIGINT or SIGTERM, with no temporary file left.
"""

import argparse
import datetime
import os
import signal
import stat
import sys
import tempfile

import groups
import stress
from failures import add_to, read_failures
from results import VERSIONS, ResultsError, results_paths, unique_labels
from text import printable, writable

PROGRAM = "report.py"

EPILOG = """\
A folder stands for the .json files in it. The results screen of a run (run --results-bmp) is
shown when a BMP of the same name lies beside its file (pi4.json and pi4.bmp); the frame time
distributions, for the runs made with --frame-times.

Without --baseline, the baseline is the run of the first file named (not found in a folder);
else the first complete run of the profile and mode most runs share. Runs of other profiles
and modes are charted in groups of their own, each with a baseline of its own chosen alike.
Within a group, runs that cannot be compared fairly with its baseline (other --frames,
--scale, frame ranges or data files, or a run whose checkpoint pictures differed or that was
interrupted) are named in a warning block and kept out of the charts. So is each host that
gave no results, from a file HOST.failed in a folder named (its text says why), as a tool
that gathers the files of many devices leaves it.

--csv also writes the tables as CSV files beside the page, named after it: for report.html,
report-devices.csv, report-conditions.csv, report-warnings.csv, report-tests.csv,
report-overall.csv and report-frame-times.csv.

Every output is written to a temporary file beside it and renamed into place, so that it is
whole or not there; the exit status is 1 for a results file that cannot be read or is not
one (the message names it and the fault: also a figure outside what the companion command
writes, or more than its seven tests), 2 for wrong usage, among it an output that is one of
the inputs. Results files are read as the companion reads them: regular files or pipes of at
most 16 MiB.
"""


def fail(message):
    sys.stderr.write("%s: %s\n" % (PROGRAM, message))
    sys.exit(1)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     description="Makes one self-contained HTML page comparing results files.")
    parser.add_argument("results", nargs="+", metavar="RESULTS",
                        help="results files of 'run --json' (formats %d to %d), or folders of them"
                        % (VERSIONS[0], VERSIONS[-1]))
    parser.add_argument("-o", "--output", default="report.html", metavar="FILE.html",
                        help="the page to write (default: report.html)")
    parser.add_argument("--baseline", metavar="LABEL",
                        help="the run the others are compared with, by label or file name (default: the first file "
                             "named, or the first complete run of the most common profile and mode)")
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


def choose_baseline(runs, wanted, named, parser):
    """The baseline run and, when it was not asked for, how it was chosen."""
    if wanted is None:
        return groups.default_baseline(runs, named)
    for key in (lambda r: r.label, lambda r: r.recorded_label, lambda r: r.path, lambda r: os.path.basename(r.path),
                lambda r: os.path.splitext(os.path.basename(r.path))[0]):
        found = [r for r in runs if key(r) == wanted]
        if len(found) == 1:
            return found[0], ""
        if len(found) > 1:
            parser.error("--baseline %s names %d runs (%s); give one of their labels as shown there" % (
                printable(wanted), len(found), ", ".join(printable(r.label) for r in found)))
    parser.error("--baseline %s is none of the runs: %s" % (printable(wanted), ", ".join(printable(r.label) for r in runs)))


def _same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def refuse_inputs_as_outputs(outputs, runs, parser):
    """Wrong usage (status 2) when an output would replace a results file or a results screen
    read: the page written over the files it was made from."""
    inputs = [r.path for r in runs] + [r.bmp_path for r in runs if r.bmp_path]
    for output in outputs:
        for read in inputs:
            if _same_file(output, read):
                parser.error("the output %s is the input %s; give another name" % (printable(output),
                                                                                   printable(read)))


# The signals whose default is to end the command, held while its temporary files exist: one
# sent meanwhile comes once every output is whole or gone (the ones the interpreter ignores,
# PIPE and XFSZ, are held all the same).
HELD_SIGNALS = {signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2,
                signal.SIGALRM, signal.SIGPIPE, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ,
                signal.SIGIO, signal.SIGPWR} | set(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))
# The ones that stop the command with a message and status 128 + the signal.
STOP_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)


# The signals that came while the outputs were written, in order, for after.
_deferred = []
_writing = False


def write_all(texts):
    """Writes every {path: text} to a temporary file beside it, synced to the disk, then renames
    them all into place; on any failure removes the temporary files, and stops with status 1.
    A regular file replaced keeps its mode and, where the command may give them (as root), its
    owner and group; a new file gets the mode the umask gives, and a link or FIFO at the name is
    replaced, never written through. The held signals wait until every temporary file is renamed
    or removed (a stop signal then ends the command as it would have, the outputs whole)."""
    global _writing
    mask = os.umask(0)
    os.umask(mask)
    # Blocked in this thread; and, as a thread of a library may take a signal sent to the
    # process, caught meanwhile by a handler that only notes it (the ones ending the command
    # by default as well as the stop signals).
    held = signal.pthread_sigmask(signal.SIG_BLOCK, HELD_SIGNALS)
    ending = {number: signal.signal(number, _defer) for number in HELD_SIGNALS
              if signal.getsignal(number) == signal.SIG_DFL}
    _writing = True
    try:
        problem = _write_held(texts, 0o666 & ~mask)
    finally:
        _writing = False
        for number, handler in ending.items():
            signal.signal(number, handler)
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
    for number in _deferred:
        if number in ending:
            signal.raise_signal(number)
        else:
            _stop(number, None)
    if problem:
        fail(problem)


def _defer(number, frame):
    _deferred.append(number)


def _write_held(texts, fresh_mode):
    """write_all's work, the signals held: "" once every file is in place, else the message, the
    temporary files removed."""
    temporary = {}
    try:
        for path, text in texts.items():
            try:
                old = os.lstat(path)
            except OSError:
                old = None
            if old is not None and not stat.S_ISREG(old.st_mode):
                old = None
            handle, name = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)),
                                            prefix="." + os.path.basename(path) + ".", suffix=".tmp")
            temporary[path] = name
            with os.fdopen(handle, "w", encoding="utf-8", newline="") as f:
                # Its owner and mode before its first byte: it never shows the text to more
                # users than the file it replaces did.
                os.fchmod(f.fileno(), _take_over(f.fileno(), old) if old else fresh_mode)
                f.write(writable(text))
                f.flush()
                os.fsync(f.fileno())
        for path, name in list(temporary.items()):
            os.replace(name, path)
            del temporary[path]
        return ""
    except OSError as e:
        _remove(temporary.values())
        return "cannot write %s: %s" % (printable(e.filename or "the output"), e.strerror or e)
    except BaseException:
        _remove(temporary.values())
        raise


def _take_over(descriptor, old):
    """Gives the new file the owner and group of the one it replaces, as far as the command may
    (both, else the group alone); the mode it is to have, without the set-user and set-group
    bits where that owner or group could not be given."""
    for owner in (old.st_uid, -1):
        try:
            os.fchown(descriptor, owner, old.st_gid)
            break
        except OSError:
            pass
    made = os.fstat(descriptor)
    mode = stat.S_IMODE(old.st_mode)
    if made.st_uid != old.st_uid:
        mode &= ~stat.S_ISUID
    if made.st_gid != old.st_gid:
        mode &= ~stat.S_ISGID
    return mode


def _remove(names):
    for name in names:
        try:
            os.unlink(name)
        except OSError:
            pass


def _stop(number, frame):
    if _writing:
        _deferred.append(number)
        return
    sys.stderr.write("%s: stopped by signal %d\n" % (PROGRAM, number))
    raise SystemExit(128 + number)


def print_summary(line):
    """The line on standard output; one message and status 1 when it cannot be written (closed,
    full, a pipe whose reader has gone)."""
    try:
        if sys.stdout is None:
            raise OSError(9, os.strerror(9))
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
    except OSError as e:
        # Nothing more is written there: the interpreter's own flush at exit would fail again.
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.close(devnull)
        except OSError:
            pass
        sys.stdout = None
        fail("cannot write to standard output: %s" % (e.strerror or e))


def main(argv=None):
    # A stop signal ends the command with a line and its status; one that comes while the
    # outputs are written waits until they are whole or gone (write_all).
    # A signal ignored when the command starts (nohup, a background job) stays ignored.
    for number in STOP_SIGNALS:
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, _stop)
    args = parse_arguments(argv)
    try:
        runs, stressed = stress.read_all(results_paths(args.results))
        failures = read_failures(args.results)
    except ResultsError as e:
        fail(str(e))
    if not runs:
        return stress_only(args, stressed)
    try:
        import charts
        import page
        import tables
    except ImportError as e:
        fail("%s; install Debian's python3-matplotlib and python3-pil (scripts/setup.sh report) and run the "
             "report with /usr/bin/python3" % e)
    # A device's run and its stress run are of one device, in sections of their own: each kind
    # of file gets labels of its own.
    unique_labels(runs)
    unique_labels(stressed)
    outputs = [args.output]
    if args.csv:
        outputs += [path for path, _ in tables.csv_names(args.output)] + ([stress_csv(args)] if stressed else [])
    refuse_inputs_as_outputs(outputs, runs + stressed, args.parser)
    named = {a for a in args.results if not os.path.isdir(a)}
    baseline, why = choose_baseline(runs, args.baseline, named, args.parser)
    found = tables.build_groups(runs, baseline, named)
    for group in found:
        add_to(group["report"], failures)
    pictures = {}
    for run in runs:
        if run.bmp_path:
            try:
                pictures[run.bmp_path] = charts.bmp_to_png(run.bmp_path)
            except Exception as e:  # PIL raises many kinds for a damaged picture
                fail("%s: not a readable BMP picture: %s" % (printable(run.bmp_path), e))
    made = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    texts = {args.output: stress.insert(page.render(args.title, runs, found, pictures, made, why), stressed)}
    if args.csv:
        texts.update(tables.csv_texts(found, args.output))
        if stressed:
            texts[stress_csv(args)] = stress.csv_text(stressed)
    write_all(texts)
    excluded = sum(1 for g in found for w in g["report"]["warnings"] if w["excluded"] and not w.get("failed"))
    print_summary("%s: wrote %s: %s%s in %s, baseline %s, %d not compared%s%s" % (
        PROGRAM, printable(args.output), page.plural(len(runs), "results file"),
        " and %s" % page.plural(len(stressed), "stress results file") if stressed else "",
        page.plural(len(found), "group"), printable(baseline.label), excluded,
        ", %s failed" % page.plural(len(failures), "host") if failures else "",
        "; and %d CSV files" % (len(texts) - 1) if args.csv else ""))
    return 0


def stress_csv(args):
    """The stress runs' CSV file beside the page: report-stress.csv for report.html."""
    return os.path.splitext(args.output)[0] + "-stress.csv"


def stress_only(args, stressed):
    """The page (and with --csv its one CSV file) of stress results files alone."""
    if args.baseline is not None:
        args.parser.error("--baseline %s: the files are all stress results, which have no baseline"
                          % printable(args.baseline))
    unique_labels(stressed)
    outputs = [args.output] + ([stress_csv(args)] if args.csv else [])
    refuse_inputs_as_outputs(outputs, stressed, args.parser)
    made = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    try:
        texts = {args.output: stress.page(args.title, stressed, made)}
    except ImportError as e:
        fail("%s; install Debian's python3-matplotlib and python3-pil (scripts/setup.sh report) and run the "
             "report with /usr/bin/python3" % e)
    if args.csv:
        texts[stress_csv(args)] = stress.csv_text(stressed)
    write_all(texts)
    print_summary("%s: wrote %s: %s%s" % (PROGRAM, printable(args.output),
                                          "%d stress results file%s" % (len(stressed), "" if len(stressed) == 1 else "s"),
                                          "; and 1 CSV file" if args.csv else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
