"""Reading the companion command's results files (format "bench565-results", versions 1 to 4).

Every value is checked for its type before use, so that a file that is not what it claims
stops the report with a message naming the file and the field, never with a traceback or a
page built from half a file.
"""

import errno
import json
import math
import os
import stat
from dataclasses import dataclass, field

from text import printable

FORMAT_NAME = "bench565-results"
VERSIONS = (1, 2, 3, 4)
CAUSES = ("time-sliced", "slow core", "frequency drop", "throttled", "slow machine")

# The limits the companion command reads and writes a results file with: seven tests at most,
# indices 0 to 6, a frame rate of 0 or from one frame in eleven days to one a nanosecond, and
# no file above 16 MiB.
TEST_COUNT = 7
FPS_LEAST, FPS_MOST = 1e-6, 1e9
FILE_LIMIT = 16 << 20
INT32_MOST = 2**31 - 1
INT64_MOST = 2**63 - 1
RUNS_MOST = 1000
WORKERS_MOST = 100  # --workers and --max-workers
CPUS_MOST = 65536  # CPU numbers in the conditions
FRAME_TIMES_MOST = 2000  # the companion keeps at most this many a test
MS_MOST = 1e12


class ResultsError(Exception):
    """A file that cannot be read or is not a valid results file; the message names it."""


@dataclass
class TestFigures:
    index: int
    name: str
    frames: int
    fps: float
    fps_low: float
    fps_high: float
    fps_min: float = None
    fps_max: float = None
    cv: float = 0.0
    noisy: bool = False
    runs_fps: list = field(default_factory=list)
    median_ms: float = None
    p95_ms: float = None
    max_ms: float = None
    frame_times_ms: list = None  # each frame's time, with --frame-times
    frame_times_stride: int = 1
    # Format 3: fps is the headline figure of undisturbed passes; typical_fps the median run.
    typical_fps: float = None
    unsettled: bool = False
    disturbed: bool = False
    causes: list = field(default_factory=list)
    cpu_share: float = None
    sentinel_slowdown: float = None
    workers_fps: list = field(default_factory=list)
    workers_used: list = field(default_factory=list)


@dataclass
class Run:
    path: str
    version: int
    label: str  # unique among the report's runs; see unique_labels
    recorded_label: str  # as the file has it, "" in format 1
    profile: str
    width: int
    height: int
    cpu: str
    version_built: str
    date: str
    complete: bool
    tests: list
    machine: dict = field(default_factory=dict)
    build: dict = field(default_factory=dict)
    sdl: dict = field(default_factory=dict)
    mode: str = ""  # "" when not recorded (format 1)
    options: dict = field(default_factory=dict)
    data_files: dict = field(default_factory=dict)
    verification: str = ""  # "passed", "failed", or "" when not made or not recorded
    checkpoints_differing: int = 0
    bmp_path: str = None
    sentinel_best_ms: float = None  # format 3: the calibration loop's usual best time in the run
    sentinel_reference_ms: float = None  # format 4: the machine's kept best before the run, if any
    conditions: dict = field(default_factory=dict)  # format 3: CPUs, load and busy CPUs before and after


def _finite(v):
    """A JSON number that is a finite float: an integer too large for one (10**400) is not."""
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        return False
    return math.isfinite(v) if isinstance(v, float) else -2**1023 < v < 2**1023


_KINDS = {
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": _finite,
    "true or false": lambda v: isinstance(v, bool),
    "object": lambda v: isinstance(v, dict),
    "list": lambda v: isinstance(v, list),
}


def _type_name(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, (int, float)):
        return "a number" if _finite(value) else "a number out of range"
    return {str: "a string", list: "a list", dict: "an object"}.get(type(value), type(value).__name__)


class _Reader:
    """Looks up fields of one file, naming the file and the field's path in every complaint."""

    def __init__(self, path):
        self.path = path

    def fail(self, message):
        raise ResultsError("%s: %s" % (printable(self.path), message))

    def get(self, obj, where, key, kind, optional=False, nullable=False, low=None, high=None):
        """The field's value, of the kind asked and, where low and high are given, from low to
        high; None where it may be missing or null."""
        name = where + key if not where else where + "." + key
        if key not in obj:
            if optional:
                return None
            self.fail('the field "%s" is missing' % printable(name))
        value = obj[key]
        if value is None and (nullable or optional):
            return None
        if not _KINDS[kind](value):
            self.fail('the field "%s" should be %s, not %s' % (printable(name), _article(kind), _type_name(value)))
        if low is not None and not low <= value <= high:
            self.fail('the field "%s" should be from %s to %s, not %s' % (printable(name), _number_text(low),
                                                                           _number_text(high), _number_text(value)))
        return value

    def fps(self, obj, where, key, optional=False):
        """A frame rate: 0 (nothing measured) or one the companion command can have measured."""
        value = self.get(obj, where, key, "number", optional=optional)
        if value is not None and value != 0 and not FPS_LEAST <= value <= FPS_MOST:
            self.fail('the field "%s.%s" should be 0 or from %s to %s frames per second, not %s' % (
                printable(where), key, _number_text(FPS_LEAST), _number_text(FPS_MOST), _number_text(value)))
        return None if value is None else float(value)

    def in_order(self, where, low_key, low, high_key, high):
        if low is not None and high is not None and low > high:
            self.fail('the field "%s.%s" (%s) is above "%s.%s" (%s)' % (where, low_key, _number_text(low), where,
                                                                        high_key, _number_text(high)))

    def numbers(self, obj, where, key, most, low, high, optional=False):
        """A list of at most 'most' numbers, each from low to high."""
        values = self.get(obj, where, key, "list", optional=optional)
        if values is None:
            return None
        if len(values) > most:
            self.fail('the field "%s.%s" should hold at most %d numbers, not %d' % (printable(where), key, most,
                                                                                 len(values)))
        for i, v in enumerate(values):
            if not _KINDS["number"](v):
                self.fail('the field "%s.%s[%d]" should be a number, not %s' % (printable(where), key, i, _type_name(v)))
            if not low <= v <= high:
                self.fail('the field "%s.%s[%d]" should be from %s to %s, not %s' % (
                    printable(where), key, i, _number_text(low), _number_text(high), _number_text(v)))
        return [float(v) for v in values]


def _number_text(value):
    """A number for a message, shortened: an integer of 400 digits is shown as 1e+400."""
    if isinstance(value, int):
        digits = str(abs(value))
        if len(digits) <= 19:
            return str(value)
        return "%s%se+%d" % ("-" if value < 0 else "", digits[0], len(digits) - 1)
    return "%g" % value


def _article(kind):
    return {"integer": "an integer", "object": "an object", "list": "a list", "true or false": "true or false"}.get(
        kind, "a " + kind)


def _reject_constant(token):
    raise ValueError("%s is not a number in JSON" % token)


def parse_results(path, text):
    """A Run from the text of a results file; raises ResultsError naming path and the fault."""
    r = _Reader(path)
    try:
        doc = json.loads(text, parse_constant=_reject_constant)
    except RecursionError:
        r.fail("not valid JSON: nested too deeply")
    except ValueError as e:  # json.JSONDecodeError, or NaN / Infinity
        r.fail("not valid JSON: %s" % e)
    if not isinstance(doc, dict) or doc.get("format") != FORMAT_NAME:
        r.fail('not a results file of this benchmark (no "format": "%s")' % FORMAT_NAME)
    version = doc.get("format_version", 1)
    if not _KINDS["integer"](version):
        r.fail('the field "format_version" should be an integer, not %s' % _type_name(version))
    if version not in VERSIONS:
        r.fail("of format version %d; this report reads versions %d to %d" % (version, VERSIONS[0], VERSIONS[-1]))

    machine = r.get(doc, "", "machine", "object")
    build = r.get(doc, "", "build", "object")
    run = Run(
        path=path,
        version=version,
        label="",
        recorded_label="",
        profile=r.get(doc, "", "profile", "string"),
        width=r.get(doc, "", "width", "integer", low=1, high=65535),
        height=r.get(doc, "", "height", "integer", low=1, high=65535),
        cpu=r.get(machine, "machine", "cpu", "string"),
        version_built=r.get(build, "build", "version", "string"),
        date=r.get(doc, "", "date", "string"),
        complete=True,
        tests=[],
    )
    run.machine = {
        "cores": r.get(machine, "machine", "cores", "integer", optional=True, low=0, high=INT32_MOST),
        "kernel": r.get(machine, "machine", "kernel", "string", optional=True),
        "os": r.get(machine, "machine", "os", "string", optional=True),
        "memory_bytes": r.get(machine, "machine", "memory_bytes", "integer", optional=True, low=0, high=INT64_MOST),
        "cpu_min_khz": r.get(machine, "machine", "cpu_min_khz", "integer", optional=True, low=0, high=INT64_MOST),
        "cpu_max_khz": r.get(machine, "machine", "cpu_max_khz", "integer", optional=True, low=0, high=INT64_MOST),
        "governor": r.get(machine, "machine", "governor", "string", optional=True),
    }
    run.build = {k: r.get(build, "build", k, "string", optional=True) for k in ("compiler", "flags", "build_type")}
    complete = r.get(doc, "", "complete", "true or false", optional=version == 1)
    run.complete = True if complete is None else complete
    if version >= 2:
        run.recorded_label = r.get(doc, "", "label", "string")
        run.mode = r.get(doc, "", "mode", "string")
        sdl = r.get(doc, "", "sdl", "object")
        run.sdl = {
            "compiled": r.get(sdl, "sdl", "compiled", "string", optional=True),
            "linked": r.get(sdl, "sdl", "linked", "string"),
            "video_driver": r.get(sdl, "sdl", "video_driver", "string", nullable=True),
        }
        options = r.get(doc, "", "options", "object")
        tests = r.get(options, "options", "tests", "list")
        if len(tests) > TEST_COUNT:
            r.fail('the field "options.tests" should list at most %d tests, not %d' % (TEST_COUNT, len(tests)))
        for i, t in enumerate(tests):
            if not _KINDS["integer"](t):
                r.fail('the field "options.tests[%d]" should be an integer, not %s' % (i, _type_name(t)))
            if not 0 <= t < TEST_COUNT:
                r.fail('the field "options.tests[%d]" should be from 0 to %d, not %s' % (i, TEST_COUNT - 1,
                                                                                        _number_text(t)))
            if t in tests[:i]:
                r.fail('the test %d is twice in the field "options.tests"' % t)
        run.options = {
            "tests": tests,
            "frames": r.get(options, "options", "frames", "integer", nullable=True, low=1, high=INT32_MOST),
            "scale": r.get(options, "options", "scale", "number", low=1e-300, high=1),
            "min_seconds": r.get(options, "options", "min_seconds", "number", low=0, high=3600),
            "repeat": r.get(options, "options", "repeat", "integer", low=1, high=RUNS_MOST),
            "max_repeat": r.get(options, "options", "max_repeat", "integer", optional=True, low=1, high=RUNS_MOST),
            "max_cv": r.get(options, "options", "max_cv", "number", optional=True, low=1e-300, high=1),
            "workers": r.get(options, "options", "workers", "integer", optional=True, low=1, high=WORKERS_MOST),
            "max_workers": r.get(options, "options", "max_workers", "integer", optional=True, low=1,
                                 high=WORKERS_MOST),
            "tolerance": r.get(options, "options", "tolerance", "number", optional=True, low=1e-300, high=1),
        }
        data = r.get(doc, "", "data_files", "object")
        run.data_files = {k: r.get(data, "data_files", k, "string") for k in ("draculf.bin", "bunnybig.3do")}
        check = r.get(doc, "", "verification", "object")
        run.verification = r.get(check, "verification", "result", "string", nullable=True) or ""
        run.checkpoints_differing = r.get(check, "verification", "checkpoints_differing", "integer", low=0,
                                          high=100000)

    if version >= 3:
        run.sentinel_best_ms = float(r.get(doc, "", "sentinel_best_ms", "number", low=0, high=1e9))
        conditions = r.get(doc, "", "conditions", "object")
        run.conditions = {
            "affinity": r.numbers(conditions, "conditions", "affinity", CPUS_MOST, 0, CPUS_MOST),
            "load_start": r.get(conditions, "conditions", "load_start", "number", nullable=True, low=0, high=1e9),
            "load_end": r.get(conditions, "conditions", "load_end", "number", nullable=True, low=0, high=1e9),
            "busy_cpus_start": r.numbers(conditions, "conditions", "busy_cpus_start", CPUS_MOST, 0, CPUS_MOST),
            "busy_cpus_end": r.numbers(conditions, "conditions", "busy_cpus_end", CPUS_MOST, 0, CPUS_MOST),
        }
    if version >= 4:
        reference = r.get(doc, "", "sentinel_reference_ms", "number", nullable=True, low=0, high=1e9)
        run.sentinel_reference_ms = None if reference is None else float(reference)
    tests = r.get(doc, "", "tests", "list")
    if len(tests) > TEST_COUNT:
        r.fail('the field "tests" should hold at most %d tests, not %d' % (TEST_COUNT, len(tests)))
    names, indices = set(), set()
    for i, t in enumerate(tests):
        where = "tests[%d]" % i
        if not isinstance(t, dict):
            r.fail('the field "%s" should be an object, not %s' % (where, _type_name(t)))
        fps = r.fps(t, where, "fps")
        figures = TestFigures(
            index=r.get(t, where, "index", "integer", low=0, high=TEST_COUNT - 1),
            name=r.get(t, where, "name", "string"),
            frames=r.get(t, where, "frames", "integer", low=1, high=INT32_MOST),
            fps=fps,
            fps_low=fps,
            fps_high=fps,
        )
        if figures.name in names:
            r.fail('the test "%s" is in the file twice' % printable(figures.name))
        if figures.index in indices:
            r.fail('the test %d is in the file twice ("%s.index")' % (figures.index, where))
        names.add(figures.name)
        indices.add(figures.index)
        figures.median_ms = r.get(t, where, "median_ms", "number", optional=True, low=0, high=MS_MOST)
        figures.p95_ms = r.get(t, where, "p95_ms", "number", optional=True, low=0, high=MS_MOST)
        figures.max_ms = r.get(t, where, "max_ms", "number", optional=True, low=0, high=MS_MOST)
        if version >= 2:
            figures.fps_low = float(r.get(t, where, "fps_low95", "number", low=-FPS_MOST, high=FPS_MOST))
            figures.fps_high = r.fps(t, where, "fps_high95")
            r.in_order(where, "fps_low95", figures.fps_low, "fps_high95", figures.fps_high)
            figures.cv = float(r.get(t, where, "cv", "number", low=0, high=1000))
            # Format 3 holds every worker's runs: --repeat runs for each of up to
            # --max-workers workers; earlier formats one run a repeat.
            most_runs = RUNS_MOST * WORKERS_MOST if version >= 3 else RUNS_MOST
            figures.runs_fps = r.numbers(t, where, "runs_fps", most_runs, 0, FPS_MOST)
            for k, v in enumerate(figures.runs_fps):
                if v != 0 and v < FPS_LEAST:
                    r.fail('the field "%s.runs_fps[%d]" should be 0 or from %s to %s frames per second, not %s' % (
                        where, k, _number_text(FPS_LEAST), _number_text(FPS_MOST), _number_text(v)))
            figures.fps_min = r.fps(t, where, "fps_min", optional=True)
            figures.fps_max = r.fps(t, where, "fps_max", optional=True)
            r.in_order(where, "fps_min", figures.fps_min, "fps_max", figures.fps_max)
            figures.noisy = bool(r.get(t, where, "noisy", "true or false", optional=True))
            figures.typical_fps = figures.fps
            times = r.numbers(t, where, "frame_times_ms", FRAME_TIMES_MOST, 0, MS_MOST, optional=True)
            if times is not None:
                figures.frame_times_ms = times
                stride = r.get(t, where, "frame_times_stride", "integer", optional=True, low=1, high=INT64_MOST)
                figures.frame_times_stride = stride or 1
        if version >= 3:
            figures.typical_fps = r.fps(t, where, "typical_fps")
            figures.unsettled = r.get(t, where, "unsettled", "true or false")
            figures.disturbed = r.get(t, where, "disturbed", "true or false")
            causes = r.get(t, where, "causes", "list")
            if len(causes) > len(CAUSES):
                r.fail('the field "%s.causes" should hold at most %d causes, not %d' % (where, len(CAUSES), len(causes)))
            for k, cause in enumerate(causes):
                if cause not in CAUSES:
                    r.fail('the field "%s.causes[%d]" should be one of %s, not %s'
                           % (where, k, ", ".join(CAUSES), printable(repr(cause)[:40])))
            figures.causes = causes
            figures.workers_fps = r.numbers(t, where, "workers_fps", WORKERS_MOST, 0, FPS_MOST)
            used = r.get(t, where, "workers_used", "list")
            if len(used) != len(figures.workers_fps) or not all(isinstance(u, bool) for u in used):
                r.fail('the field "%s.workers_used" should be a list of true or false, one a worker' % where)
            figures.workers_used = used
            disturbance = r.get(t, where, "disturbance", "object")
            inner = where + ".disturbance"
            figures.cpu_share = float(r.get(disturbance, inner, "cpu_share", "number", low=0, high=1000))
            figures.sentinel_slowdown = float(r.get(disturbance, inner, "sentinel_slowdown", "number", low=0,
                                                    high=1e9))
        run.tests.append(figures)
    return run


def read_limited(path):
    """The bytes of a regular file or a pipe of at most FILE_LIMIT bytes, as the companion
    command reads a results file: a FIFO without a writer reads as empty rather than being
    waited on; a device (/dev/zero), a socket or a larger file raises OSError saying so."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    try:
        mode = os.fstat(descriptor).st_mode
        if stat.S_ISDIR(mode):
            raise OSError(errno.EISDIR, os.strerror(errno.EISDIR))
        if not (stat.S_ISREG(mode) or stat.S_ISFIFO(mode)):
            raise OSError(0, "not a regular file or a pipe")
        os.set_blocking(descriptor, True)
        pieces, size = [], 0
        while True:
            piece = os.read(descriptor, 65536)
            if not piece:
                return b"".join(pieces)
            size += len(piece)
            if size > FILE_LIMIT:
                raise OSError(errno.EFBIG, "larger than %d bytes" % FILE_LIMIT)
            pieces.append(piece)
    finally:
        os.close(descriptor)


def read_results(path):
    """The Run of one file, with the results screen beside it (same name, .bmp) if there is one."""
    try:
        data = read_limited(path)
    except OSError as e:
        raise ResultsError("%s: cannot read it: %s" % (printable(path), e.strerror or e))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ResultsError("%s: not valid JSON: not UTF-8 text (byte %d)" % (printable(path), e.start))
    run = parse_results(path, text)
    stem = os.path.splitext(path)[0]
    for bmp in (stem + ".bmp", stem + ".BMP"):
        if os.path.isfile(bmp):
            run.bmp_path = bmp
            break
    return run


def results_paths(arguments):
    """The files named, folders replaced by the .json files in them (sorted); each file once."""
    paths, seen = [], set()
    for argument in arguments:
        if os.path.isdir(argument):
            try:
                names = sorted(n for n in os.listdir(argument) if n.lower().endswith(".json"))
            except OSError as e:
                raise ResultsError("%s: cannot read the folder: %s" % (printable(argument), e.strerror or e))
            found = [os.path.join(argument, n) for n in names if os.path.isfile(os.path.join(argument, n))]
            if not found:
                raise ResultsError("%s: no .json file in this folder" % printable(argument))
        else:
            found = [argument]
        for path in found:
            key = os.path.realpath(path)
            if key not in seen:
                seen.add(key)
                paths.append(path)
    return paths


def unique_labels(runs):
    """Gives each run a label of its own: the recorded one (the file's name for format 1), with
    the file's name added where two runs share it, and a number where that is not enough."""
    def base(run):
        return run.recorded_label or os.path.splitext(os.path.basename(run.path))[0]

    counts = {}
    for run in runs:
        counts[base(run)] = counts.get(base(run), 0) + 1
    taken = set()
    for run in runs:
        label = base(run)
        if counts[label] > 1 and run.recorded_label:
            label = "%s (%s)" % (label, os.path.basename(run.path))
        candidate, n = label, 2
        while candidate in taken:
            candidate = "%s #%d" % (label, n)
            n += 1
        run.label = candidate
        taken.add(candidate)
