"""Reading the companion command's results files (format "bench565-results", versions 1 to 6).

Every value is checked for its type before use, so that a file that is not what it claims
stops the report with a message naming the file and the field, never with a traceback or a
page built from half a file.
"""

import array
import dataclasses
import decimal
import errno
import itertools
import json
import math
import os
import re
import stat
from dataclasses import dataclass, field

from text import printable

CAUSES = ("time-sliced", "slow core", "frequency drop", "throttled", "slow machine", "clock drop")

# The limits the companion command reads and writes a results file with: seven tests at most,
# indices 0 to 6, a frame rate of 0 or from one frame in eleven days to one a nanosecond.
TEST_COUNT = 7
FPS_LEAST, FPS_MOST = 1e-6, 1e9


class ResultsError(Exception):
    """A file that cannot be read or is not a valid results file; the message names it."""


# The rules for a file as a whole, the companion's too: its size and nesting
# (formats/results_files.json; the same names and bounds as formats/results_files.cmake).
FILE_RULES_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "formats",
                                "results_files.json")
FILE_RULE_BOUNDS = {"size_most": (1024, 1 << 30), "depth_most": (4, 10000)}


def load_file_rules(path=FILE_RULES_TABLE):
    """{rule: value} of the table; SystemExit naming the table and the fault."""
    shown_path = printable(os.path.normpath(path))
    try:
        with open(path, encoding="utf-8") as f:
            rules = json.load(f)["rules"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        raise SystemExit("report.py: %s: not a table of the results files' rules: %s"
                         % (shown_path, printable(getattr(e, "strerror", None) or str(e))))
    values = {}
    for key, (low, high) in FILE_RULE_BOUNDS.items():
        value = rules.get(key, {}).get("value") if isinstance(rules, dict) and isinstance(rules.get(key), dict) else None
        if not (isinstance(value, int) and not isinstance(value, bool) and low <= value <= high):
            raise SystemExit("report.py: %s: rules.%s.value should be a whole number from %d to %d"
                             % (shown_path, key, low, high))
        values[key] = value
    return values


_FILE_RULES = load_file_rules()
FILE_LIMIT = _FILE_RULES["size_most"]
DEPTH_MOST = _FILE_RULES["depth_most"]


# The fields of the format, one a line of the companion command's table of them (see its
# header for the columns): what this reader checks each field for, and from which version.
FIELDS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "formats", "results_fields.tsv")


@dataclass(frozen=True)
class Field:
    key: str  # "machine/cpu"; a test's field without its "tests[]/"
    kind: str
    low: object  # the range of a number, or None
    high: object
    above: bool  # a number above low (">0..1"), not from it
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
    elif extent != "-":
        choices = tuple(extent.split("|"))
    return Field(key, kind, low, high, extent.startswith(">"), choices, int(most), int(since),
                 0 if until == "-" else int(until), need == "must", unknown)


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
    runs_left_out: int = 0  # format 3: runs left out of the headline as disturbed
    workers_fps: list = field(default_factory=list)
    workers_used: list = field(default_factory=list)
    failed_workers: list = field(default_factory=list)  # format 5: workers that failed before finishing it
    # Format 6: the lowest and highest measured clock of its passes (MHz, None unknown), each
    # worker's clock (0 unknown), and what was seen in its passes and of the workers left out.
    clock_low_mhz: float = None
    clock_high_mhz: float = None
    workers_clock_mhz: list = field(default_factory=list)
    headline_clock_mhz: float = None  # the clock the headline was drawn at: its workers' mean
    seen: list = field(default_factory=list)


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
    # Format 6: the cluster the run was pinned to (index None: --cluster all; its clock range in
    # kHz, None unknown), the machine's clusters as text ([] before format 6), the CPUs each
    # worker's passes ran on; the measured clock in MHz (None unknown: before format 6) and the
    # kept best before the run; the heat at the start and end ("zones_start", "zones_end",
    # "firmware").
    cluster_index: int = None
    cluster_cpus: list = field(default_factory=list)
    cluster_kind: str = ""
    cluster_min_khz: int = None
    cluster_max_khz: int = None
    cluster_capacity: int = None
    clusters: list = field(default_factory=list)
    worker_cpus: list = field(default_factory=list)
    clock_best_mhz: float = None
    clock_reference_mhz: float = None
    clock_low_mhz: float = None
    clock_high_mhz: float = None
    heat: dict = field(default_factory=dict)


# What a message shows of a value: the companion command's rule (results_reader.cpp), so that
# both say the same of a file. A string is cut to SHOWN_LENGTH bytes, nesting shown to
# SHOWN_DEPTH, the whole to SHOWN_LENGTH bytes; the value's JSON text as the companion's JSON
# library writes it (an object's keys in byte order, a double's shortest digits).
SHOWN_LENGTH, SHOWN_DEPTH = 40, 8


def shown_bytes(data):
    """The bytes as the companion prints text: every control character (below 32, 127, U+0080
    to U+009F) and every byte that is not part of well-formed UTF-8 shown as \\xNN."""
    out, i = [], 0
    while i < len(data):
        lead = data[i]
        n = 1 if lead < 0x80 else 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 0
        try:
            c = data[i:i + n].decode("utf-8") if n and i + n <= len(data) else ""
        except UnicodeDecodeError:
            c = ""
        if len(c) == 1 and ord(c) >= 32 and ord(c) != 127 and not 0x80 <= ord(c) < 0xA0:
            out.append(c)
        else:
            n = n if len(c) == 1 else 1
            out.append("".join("\\x%02x" % b for b in data[i:i + n]))
        i += n
    return "".join(out)


def shown_name(path):
    """A file's name as the companion prints it."""
    return shown_bytes(os.fsencode(path))


def _dump_string(data):
    out = []
    for c in data.decode("utf-8", "replace"):
        n = ord(c)
        out.append({'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r",
                    "\t": "\\t"}.get(c) or ("\\u%04x" % n if n < 32 else c))
    return ('"' + "".join(out) + '"').encode("utf-8")


def _dump_float(x):
    if x == 0:
        return "-0.0" if math.copysign(1, x) < 0 else "0.0"
    sign, (_, digits, exponent) = "-" if x < 0 else "", decimal.Decimal(repr(abs(x))).normalize().as_tuple()
    d = "".join(str(k) for k in digits)
    k, n = len(d), len(d) + exponent
    if k <= n <= 15:
        text = d + "0" * (n - k) + ".0"
    elif 0 < n <= 15:
        text = d[:n] + "." + d[n:]
    elif -4 < n <= 0:
        text = "0." + "0" * -n + d
    else:
        text = (d if k == 1 else d[0] + "." + d[1:]) + "e%s%02d" % ("-" if n - 1 < 0 else "+", abs(n - 1))
    return sign + text


def _short_text(value):
    """A value holding no other as JSON text, a string cut to SHOWN_LENGTH bytes first."""
    if isinstance(value, str):
        return _dump_string(value.encode("utf-8")[:SHOWN_LENGTH])
    if value is None or isinstance(value, bool):
        return {None: b"null", True: b"true", False: b"false"}[value]
    return (str(value) if isinstance(value, int) else _dump_float(value)).encode()


def _append_shown(value, depth, out):
    if len(out) > SHOWN_LENGTH:
        return
    if not isinstance(value, (list, dict)):
        out += _short_text(value)
        return
    array = isinstance(value, list)
    out += b"[" if array else b"{"
    if depth >= SHOWN_DEPTH and value:
        out += b"..."
    entries = value if array else sorted(value.items(), key=lambda item: item[0].encode("utf-8"))
    for k, entry in enumerate(entries):
        if depth >= SHOWN_DEPTH or len(out) > SHOWN_LENGTH:
            break
        if k:
            out += b","
        if not array:
            out += _short_text(entry[0]) + b":"
            entry = entry[1]
        _append_shown(entry, depth + 1, out)
    out += b"]" if array else b"}"


def shown(value):
    """A JSON value as a message shows it: its text, shortened."""
    text = bytearray()
    _append_shown(value, 0, text)
    return shown_bytes(bytes(text[:SHOWN_LENGTH - 3]) + b"..." if len(text) > SHOWN_LENGTH else bytes(text))


def _number_text(x):
    return "%g" % x


def _is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def _is_whole(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _nullable(f):
    return f.unknown in ("0", "-1", '""')


class _Reader:
    """Checks the fields of one file as the companion command does, step for step, raising
    ResultsError with its message at the first problem: the file's name, then the field."""

    def __init__(self, path):
        self.path = path

    def fail(self, message):
        raise ResultsError("%s: %s" % (shown_name(self.path), message))

    def refuse(self, name, wanted, value):
        self.fail('field "%s" must be %s, not %s' % (name, wanted, shown(value)))

    def find(self, obj, where, key):
        if key not in obj:
            self.fail('field "%s%s" is missing' % (where, key))
        return obj[key]

    def array(self, value, name, most):
        if not isinstance(value, list) or len(value) > most:
            self.refuse(name, "an array of at most %d entries" % most, value)
        return value

    def whole(self, v, name, low, high, or_null=False):
        if _is_whole(v) and low <= v <= high:
            return v
        self.refuse(name, "a whole number from %d to %d%s" % (low, high, " or null" if or_null else ""), v)

    def number(self, v, name, low, high, above=False):
        x = float(v) if _is_number(v) else math.nan
        if math.isfinite(x) and (x > low if above else x >= low) and x <= high:
            return x
        self.refuse(name, "a number %s%s%s%s" % ("above " if above else "from ", _number_text(low),
                                                 " and at most " if above else " to ", _number_text(high)), v)

    def fps(self, v, name):
        if _is_number(v) and (v == 0 or FPS_LEAST <= v <= FPS_MOST):
            return float(v)
        self.refuse(name, "0 or a number from %s to %s" % (_number_text(FPS_LEAST), _number_text(FPS_MOST)), v)


def _read_field(r, obj, where, f):
    """One field of the object 'obj' at 'where' ("" or "tests[2]."), as its line of the table
    says; None where it may be missing and is, or is a value not known."""
    *parts, key = f.key.split("/")
    for part in parts:
        if not f.must and part not in obj:
            return None
        value = r.find(obj, where, part)
        if not isinstance(value, dict):
            r.refuse(where + part, "an object", value)
        obj, where = value, where + part + "."
    if not f.must and key not in obj:
        return None
    value = r.find(obj, where, key)
    if value is None and (not f.must or _nullable(f)):
        return None
    return _read_value(r, value, where + key, f)


def _read_value(r, v, name, f):
    kind = f.kind
    if kind in ("text", "choice"):
        or_null = " or null" if _nullable(f) else ""
        if kind == "choice":
            if isinstance(v, str) and v in f.choices:
                return v
            r.refuse(name, " or ".join('"%s"' % c for c in f.choices) + or_null, v)
        if not isinstance(v, str):
            r.refuse(name, "a string" + or_null, v)
        return v
    if kind == "fps":
        return r.fps(v, name)
    if kind == "number":
        return r.number(v, name, f.low, f.high, f.above)
    if kind == "whole":
        return r.whole(v, name, f.low, f.high, _nullable(f))
    if kind in ("flag", "unflag"):
        if not isinstance(v, bool):
            r.refuse(name, "true or false", v)
        return v
    entries = r.array(v, name, f.most)
    values = []
    for k, entry in enumerate(entries):
        at = "%s[%d]" % (name, k)
        if kind == "causes":
            if not (isinstance(entry, str) and entry in CAUSES):
                r.refuse(at, "a known cause", entry)
            values.append(entry)
        elif kind in ("wholes", "tests"):
            n = r.whole(entry, at, f.low, f.high)
            # The tests of a run are each run once.
            if kind == "tests" and n in values:
                r.fail('test %d is twice in "%s"' % (n, name))
            values.append(n)
        elif kind == "flags":
            if not isinstance(entry, bool):
                r.refuse(at, "true or false", entry)
            values.append(entry)
        elif kind == "texts":
            if not isinstance(entry, str):
                r.refuse(at, "a string", entry)
            values.append(entry)
        elif kind == "fps_list":
            values.append(r.fps(entry, at))
        else:
            values.append(r.number(entry, at, f.low, f.high, f.above))
    return values


def _read_fields(r, obj, where, fields, version):
    """The values of the fields of files of 'version' in 'obj' (at 'where'), by key; None for
    one that may be missing and is, or is null."""
    return {f.key: _read_field(r, obj, where, f) for f in fields if f.since <= version <= (f.until or version)}


def _integer(text):
    """A whole number of the JSON text as the companion's JSON library reads it: a 64-bit one
    (signed, or unsigned), else a double; one too large for a double is no JSON number."""
    if len(text) <= 21:
        n = int(text)
        if -2**63 <= n < 2**64:
            return n
    return _double(text)


def _double(text):
    x = float(text)
    if math.isinf(x):
        raise ValueError("number overflow")
    return x


def _reject_constant(token):
    raise ValueError("%s is not a number in JSON" % token)


def _has_lone_surrogate(doc):
    """Whether a string of the document, or a key, holds a lone surrogate (from an escape such as
    "\\ud800"): no UTF-8 text once decoded, which the companion does not read as JSON."""
    pending = [doc]
    while pending:
        value = pending.pop()
        if isinstance(value, dict):
            pending.extend(value.keys())
            pending.extend(value.values())
        elif isinstance(value, list):
            pending.extend(value)
        elif isinstance(value, str) and _SURROGATE.search(value):
            return True
    return False


_SURROGATE = re.compile("[\ud800-\udfff]")
# A string of JSON text as the nesting is counted: from a quote to the next quote that no
# backslash escapes, or to the end.
_STRING = re.compile(rb'"[^"\\]*(?:\\.[^"\\]*)*(?:"|\\?\Z)', re.S)
_BRACKETS = bytes(range(256)).translate(None, b"[]{}")
_STEPS = bytes.maketrans(b"[{]}", b"\x01\x01\xff\xff")
BOM = b"\xef\xbb\xbf"


def nested_deeper(data, most):
    """Whether the bytes nest arrays and objects deeper than 'most', every bracket outside the
    strings counted, as the companion counts them before either parses the text."""
    steps = _STRING.sub(b"", data).translate(None, _BRACKETS).translate(_STEPS)
    return max(itertools.accumulate(array.array("b", steps)), default=0) > most


def decode_json(path, data):
    """The JSON document of the bytes of a file, read by the rules for a file (formats/README.md)
    that every results file of the companion command follows; raises ResultsError naming path
    and the fault."""
    text = data[len(BOM):] if data.startswith(BOM) else data
    if nested_deeper(text, DEPTH_MOST):
        raise ResultsError("%s is not valid JSON (nested deeper than %d levels)" % (shown_name(path), DEPTH_MOST))
    try:
        doc = json.loads(text.decode("utf-8"), parse_constant=_reject_constant, parse_int=_integer,
                         parse_float=_double)
        if _has_lone_surrogate(doc):
            raise ValueError("a lone surrogate")
    except (ValueError, RecursionError):  # json.JSONDecodeError, UnicodeDecodeError, NaN, 1e400
        raise ResultsError("%s is not valid JSON%s" % (shown_name(path), " (it is empty)" if not data else ""))
    return doc


def parse_data(path, data, doc=None):
    """A Run from the bytes of a results file (or the document decode_json made of them); raises
    ResultsError naming path and the fault, with the companion command's message for it
    (formats/README.md: the rules for a file)."""
    r = _Reader(path)
    if doc is None:
        doc = decode_json(path, data)
    if not isinstance(doc, dict) or doc.get("format") != FORMAT_NAME:
        raise ResultsError('%s is not a results file of this benchmark (no "format": "%s")'
                           % (shown_name(path), FORMAT_NAME))
    version = doc.get("format_version", 1)
    if not _is_whole(version):
        r.fail('field "format_version" must be a whole number, not %s' % shown(version))
    if version not in VERSIONS:
        raise ResultsError("%s is of format version %s; this command reads versions %d to %d%s" % (
            shown_name(path), shown(version), VERSIONS[0], VERSIONS[-1],
            " (it was written by a newer version of the command)" if version > VERSIONS[-1] else ""))
    run = _run_of(path, version, _read_fields(r, doc, "", RUN_FIELDS, version))
    tests = r.array(r.find(doc, "", "tests"), "tests", TEST_COUNT)
    for i, t in enumerate(tests):
        where = "tests[%d]" % i
        if not isinstance(t, dict):
            r.refuse(where, "an object", t)
        figures = _figures_of(_read_fields(r, t, where + ".", TEST_FIELDS, version), version)
        _check_test(r, t, where, figures, version, run.tests)
        run.tests.append(figures)
    return run


def parse_results(path, text):
    """A Run from the text of a results file (see parse_data)."""
    return parse_data(path, text.encode("utf-8", "surrogatepass"))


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
    cluster, clock = group("cluster"), group("clock")
    run.cluster_index, run.cluster_cpus = cluster.get("index"), cluster.get("cpus") or []
    run.cluster_kind = cluster.get("core_kind") or ""
    run.cluster_min_khz, run.cluster_max_khz = cluster.get("min_khz"), cluster.get("max_khz")
    run.cluster_capacity = cluster.get("capacity")
    run.clusters, run.worker_cpus = values.get("clusters") or [], values.get("worker_cpus") or []
    run.clock_best_mhz, run.clock_reference_mhz = clock.get("best_mhz"), clock.get("reference_mhz")
    run.clock_low_mhz, run.clock_high_mhz = clock.get("low_mhz"), clock.get("high_mhz")
    run.heat = group("heat")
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


def _check_test(r, obj, where, figures, version, earlier):
    """The rules across a test's fields, and across the tests, in the companion's order."""
    if version >= 2 and not figures.runs_fps:
        most = next(f.most for f in TEST_FIELDS if f.key == "runs_fps" and f.since <= version <= (f.until or version))
        r.refuse(where + ".runs_fps", "an array of 1 to %d entries" % most, [])
    if version >= 3 and len(figures.workers_used) != len(figures.workers_fps):
        r.fail('field "%s.workers_used" does not match "%s.workers_fps"' % (where, where))
    if version >= 2 and figures.fps_low > figures.fps_high:
        r.fail('field "%s.fps_low95" is above "%s.fps_high95"' % (where, where))
    # The lowest and highest run's figures, where the file gives both.
    if figures.fps_min is not None and figures.fps_max is not None and figures.fps_min > figures.fps_max:
        r.fail('field "%s.fps_min" is above "%s.fps_max"' % (where, where))
    if not figures.name:
        r.fail('field "%s.name" is empty' % where)
    for k, t in enumerate(earlier):
        both = "tests[%d] and %s are both " % (k, where)
        if t.index == figures.index:
            r.fail(both + "test %d" % figures.index)
        if t.name == figures.name:
            r.fail(both + "named " + shown(figures.name))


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


def read_file(path):
    """The bytes of a results file (read_limited); ResultsError naming it where it cannot be read."""
    try:
        return read_limited(path)
    except OSError as e:
        raise ResultsError("cannot read %s: %s" % (shown_name(path), e.strerror or e))


def read_results(path, data=None, doc=None):
    """The Run of one file (its bytes, and their document, where read already), with the results
    screen beside it (same name, .bmp) if there is one."""
    if data is None:
        data = read_file(path)
    run = parse_data(path, data, doc)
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
