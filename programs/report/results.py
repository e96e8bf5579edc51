"""Reading the companion command's results files (format "bench565-results", versions 1 to 5).

Every value is checked for its type before use, so that a file that is not what it claims
stops the report with a message naming the file and the field, never with a traceback or a
page built from half a file.
"""

import errno
import json
import math
import os
import stat
import dataclasses
from dataclasses import dataclass, field

from text import printable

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


# The fields of the format, one a line of the companion command's table of them (see its
# header for the columns): what this reader checks each field for, and from which version.
FIELDS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "formats", "results_fields.tsv")


@dataclass(frozen=True)
class Field:
    key: str  # "machine/cpu"; a test's field without its "tests[]/"
    kind: str
    low: object  # the range of a number, or None; above 0 is from 1e-300
    high: object
    choices: tuple
    most: int
    since: int
    until: int  # 0 for a field still written
    must: bool
    unknown: str


def _table_number(text):
    return int(text) if text.lstrip("-").isdigit() else float(text)


def _field(cells):
    key, _, kind, extent, most, since, until, need, unknown = cells[:9]
    low = high = None
    choices = ()
    if ".." in extent:
        low, high = (_table_number(x) for x in extent.lstrip(">").split(".."))
        low = 1e-300 if extent.startswith(">") else low
    elif extent != "-":
        choices = tuple(extent.split("|"))
    return Field(key, kind, low, high, choices, int(most), int(since), 0 if until == "-" else int(until),
                 need == "must", unknown)


class FieldsError(Exception):
    """A table of fields that cannot be read or is malformed; the message names it and the line."""


def load_fields(path=FIELDS_TABLE):
    """The table's fields, in its order (the first line that is no comment names the columns);
    FieldsError naming the table and the line at fault."""
    shown = printable(os.path.normpath(path))
    try:
        with open(path, encoding="utf-8") as f:
            lines = [(n, line.rstrip("\n").split("\t")) for n, line in enumerate(f, 1)
                     if line.strip() and not line.startswith("#")]
    except (OSError, UnicodeDecodeError) as e:
        raise FieldsError("%s: cannot read the table of the results format's fields: %s"
                          % (shown, getattr(e, "strerror", None) or e))
    fields = []
    for n, cells in lines[1:]:
        try:
            fields.append(_field(cells))
        except (ValueError, TypeError) as e:
            raise FieldsError("%s: line %d is not a field of the table: %s" % (shown, n, printable(str(e))))
    named = {f.key: f for f in fields if f.kind == "fixed"}
    if not (named.get("format") and len(named["format"].choices) == 1 and named.get("format_version")
            and isinstance(named["format_version"].high, int)):
        raise FieldsError('%s: the table has no line "format" with the format\'s name and "format_version" '
                          "with the versions read" % shown)
    return fields


try:
    FIELDS = load_fields()
except FieldsError as _e:
    raise SystemExit("report.py: %s" % _e)
# The format's name and the versions read, the last of them the one written: the table's lines
# "format" and "format_version".
_FIXED = {f.key: f for f in FIELDS if f.kind == "fixed"}
FORMAT_NAME = _FIXED["format"].choices[0]
VERSIONS = tuple(range(_FIXED["format_version"].low, _FIXED["format_version"].high + 1))
# Read by their own code: the format and its version, the headline's description, the tests.
RUN_FIELDS = [f for f in FIELDS if not f.key.startswith("tests") and f.kind != "fixed"]
TEST_FIELDS = [dataclasses.replace(f, key=f.key[len("tests[]/"):]) for f in FIELDS if f.key.startswith("tests[]/")]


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
    failed_workers: list = field(default_factory=list)  # format 5: workers that failed before finishing it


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
    worker_failures: list = field(default_factory=list)  # format 5: what happened to each worker that failed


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
    run = _run_of(path, version, _read_fields(r, doc, "", RUN_FIELDS, version))
    tests = r.get(doc, "", "tests", "list")
    if len(tests) > TEST_COUNT:
        r.fail('the field "tests" should hold at most %d tests, not %d' % (TEST_COUNT, len(tests)))
    for i, t in enumerate(tests):
        where = "tests[%d]" % i
        if not isinstance(t, dict):
            r.fail('the field "%s" should be an object, not %s' % (where, _type_name(t)))
        figures = _figures_of(_read_fields(r, t, where, TEST_FIELDS, version), version)
        _check_test(r, where, figures, run.tests)
        run.tests.append(figures)
    return run


def _read_fields(r, obj, where, fields, version):
    """The values of the fields of files of 'version' in 'obj' (at 'where'), by key; None for
    one that may be missing and is, or is null."""
    values = {}
    for f in fields:
        if not f.since <= version <= (f.until or version):
            continue
        *objects, key = f.key.split("/")
        holder, name = obj, where
        for part in objects:
            holder = r.get(holder, name, part, "object", optional=not f.must)
            name = part if not name else name + "." + part
            if holder is None:
                break
        values[f.key] = None if holder is None else _read_value(r, holder, name, key, f)
    return values


def _read_value(r, obj, where, key, f):
    """One field's value, checked as its line of the table says."""
    optional, nullable = not f.must, f.unknown in ("0", "-1", '""')
    if f.kind in ("text", "choice", "whole", "number", "flag", "unflag"):
        kind = {"text": "string", "choice": "string", "whole": "integer", "number": "number"}.get(f.kind, "true or false")
        value = r.get(obj, where, key, kind, optional=optional, nullable=nullable, low=f.low, high=f.high)
        if f.kind == "choice" and value is not None and value not in f.choices:
            r.fail('the field "%s" should be one of %s, not %s' % (_name(where, key), ", ".join(f.choices),
                                                                    printable(repr(value)[:40])))
        return float(value) if f.kind == "number" and value is not None else value
    if f.kind == "fps":
        return r.fps(obj, where, key, optional=optional)
    if f.kind == "tests":
        return _tests_selected(r, obj, where, key)
    if f.kind == "causes":
        return _causes(r, obj, where, key, f.most)
    if f.kind == "flags":
        values = r.get(obj, where, key, "list", optional=optional)
        if values is not None and (len(values) > f.most or not all(isinstance(v, bool) for v in values)):
            r.fail('the field "%s" should be a list of at most %d true or false' % (_name(where, key), f.most))
        return values
    if f.kind == "wholes":
        return _wholes(r, obj, where, key, f)
    if f.kind == "texts":
        values = r.get(obj, where, key, "list", optional=optional)
        if values is not None and (len(values) > f.most or not all(isinstance(v, str) for v in values)):
            r.fail('the field "%s" should be a list of at most %d strings' % (_name(where, key), f.most))
        return values
    values = r.numbers(obj, where, key, f.most, 0 if f.kind == "fps_list" else f.low,
                       FPS_MOST if f.kind == "fps_list" else f.high, optional=optional)
    for k, v in enumerate(values or []) if f.kind == "fps_list" else ():
        if v != 0 and v < FPS_LEAST:
            r.fail('the field "%s[%d]" should be 0 or from %s to %s frames per second, not %s' % (
                _name(where, key), k, _number_text(FPS_LEAST), _number_text(FPS_MOST), _number_text(v)))
    return values


def _name(where, key):
    return key if not where else where + "." + key


def _tests_selected(r, obj, where, key):
    """The tests a run was asked for: at most all of them, each once."""
    tests = r.get(obj, where, key, "list")
    name = _name(where, key)
    if len(tests) > TEST_COUNT:
        r.fail('the field "%s" should list at most %d tests, not %d' % (name, TEST_COUNT, len(tests)))
    for i, t in enumerate(tests):
        if not _KINDS["integer"](t):
            r.fail('the field "%s[%d]" should be an integer, not %s' % (name, i, _type_name(t)))
        if not 0 <= t < TEST_COUNT:
            r.fail('the field "%s[%d]" should be from 0 to %d, not %s' % (name, i, TEST_COUNT - 1, _number_text(t)))
        if t in tests[:i]:
            r.fail('the test %d is twice in the field "%s"' % (t, name))
    return tests


def _causes(r, obj, where, key, most):
    causes = r.get(obj, where, key, "list")
    name = _name(where, key)
    if len(causes) > most:
        r.fail('the field "%s" should hold at most %d causes, not %d' % (name, most, len(causes)))
    for k, cause in enumerate(causes):
        if cause not in CAUSES:
            r.fail('the field "%s[%d]" should be one of %s, not %s' % (name, k, ", ".join(CAUSES),
                                                                       printable(repr(cause)[:40])))
    return causes


def _wholes(r, obj, where, key, f):
    values = r.get(obj, where, key, "list", optional=not f.must)
    if values is None:
        return None
    if len(values) > f.most:
        r.fail('the field "%s" should hold at most %d numbers, not %d' % (_name(where, key), f.most, len(values)))
    for i, v in enumerate(values):
        if not _KINDS["integer"](v):
            r.fail('the field "%s[%d]" should be an integer, not %s' % (_name(where, key), i, _type_name(v)))
        if not f.low <= v <= f.high:
            r.fail('the field "%s[%d]" should be from %s to %s, not %s' % (
                _name(where, key), i, _number_text(f.low), _number_text(f.high), _number_text(v)))
    return values


def _run_of(path, version, values):
    """The Run of a file's fields other than its tests."""
    def group(name):
        return {k.split("/", 1)[1]: v for k, v in values.items() if k.startswith(name + "/")}

    def number(key):
        return None if values.get(key) is None else float(values[key])

    machine, build, verification = group("machine"), group("build"), group("verification")
    run = Run(path=path, version=version, label="", recorded_label=values.get("label") or "",
              profile=values["profile"], width=values["width"], height=values["height"], cpu=machine["cpu"],
              version_built=build["version"], date=values["date"],
              complete=True if values.get("complete") is None else values["complete"], tests=[],
              machine=machine, build=build, sdl=group("sdl"), mode=values.get("mode") or "",
              options=group("options"), data_files=group("data_files"),
              verification=verification.get("result") or "",
              checkpoints_differing=verification.get("checkpoints_differing") or 0,
              sentinel_best_ms=number("sentinel_best_ms"), sentinel_reference_ms=number("sentinel_reference_ms"),
              conditions=group("conditions"), worker_failures=values.get("worker_failures") or [])
    return run


# The test's fields whose attribute of TestFigures is named otherwise than their key's last part.
_ATTRIBUTES = {"fps_low95": "fps_low", "fps_high95": "fps_high"}
_TEST_ATTRIBUTES = {f.name for f in dataclasses.fields(TestFigures)}


def _figures_of(values, version):
    """A test's figures from its fields; the figures files before format 3 lack taken from those
    they have."""
    fps = values["fps"]
    figures = TestFigures(index=values["index"], name=values["name"], frames=values["frames"], fps=fps,
                          fps_low=fps, fps_high=fps)
    for key, value in values.items():
        attribute = _ATTRIBUTES.get(key.split("/")[-1], key.split("/")[-1])
        if value is not None and attribute in _TEST_ATTRIBUTES:
            setattr(figures, attribute, value)
    if version == 2:
        figures.typical_fps = fps
    return figures


def _check_test(r, where, figures, earlier):
    """The rules across a test's fields, and across the tests."""
    if any(t.name == figures.name for t in earlier):
        r.fail('the test "%s" is in the file twice' % printable(figures.name))
    if any(t.index == figures.index for t in earlier):
        r.fail('the test %d is in the file twice ("%s.index")' % (figures.index, where))
    r.in_order(where, "fps_low95", figures.fps_low, "fps_high95", figures.fps_high)
    r.in_order(where, "fps_min", figures.fps_min, "fps_max", figures.fps_max)
    if len(figures.workers_used) != len(figures.workers_fps):
        r.fail('the field "%s.workers_used" should be a list of true or false, one a worker' % where)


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
