"""Reading the companion command's results files (format "bench565-results", versions 1 to 3).

Every value is checked for its type before use, so that a file that is not what it claims
stops the report with a message naming the file and the field, never with a traceback or a
page built from half a file.
"""

import json
import math
import os
from dataclasses import dataclass, field

FORMAT_NAME = "bench565-results"
VERSIONS = (1, 2, 3)
CAUSES = ("time-sliced", "slow core", "frequency drop", "throttled")


class ResultsError(Exception):
    """A file that cannot be read or is not a valid results file; the message names it."""


def printable(text):
    """The text with every control character shown as \\xNN, as the companion command prints it."""
    return "".join("\\x%02x" % ord(c) if ord(c) < 32 or ord(c) == 127 else c for c in text)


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
    conditions: dict = field(default_factory=dict)  # format 3: CPUs, load and busy CPUs before and after


_KINDS = {
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v),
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
        return "a number out of range" if not math.isfinite(value) else "a number"
    return {str: "a string", list: "a list", dict: "an object"}.get(type(value), type(value).__name__)


class _Reader:
    """Looks up fields of one file, naming the file and the field's path in every complaint."""

    def __init__(self, path):
        self.path = path

    def fail(self, message):
        raise ResultsError("%s: %s" % (printable(self.path), message))

    def get(self, obj, where, key, kind, optional=False, nullable=False):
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
        return value

    def numbers(self, obj, where, key, optional=False):
        values = self.get(obj, where, key, "list", optional=optional)
        if values is None:
            return None
        for i, v in enumerate(values):
            if not _KINDS["number"](v):
                self.fail('the field "%s.%s[%d]" should be a number, not %s' % (printable(where), key, i, _type_name(v)))
        return [float(v) for v in values]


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
        width=r.get(doc, "", "width", "integer"),
        height=r.get(doc, "", "height", "integer"),
        cpu=r.get(machine, "machine", "cpu", "string"),
        version_built=r.get(build, "build", "version", "string"),
        date=r.get(doc, "", "date", "string"),
        complete=True,
        tests=[],
    )
    run.machine = {
        "cores": r.get(machine, "machine", "cores", "integer", optional=True),
        "kernel": r.get(machine, "machine", "kernel", "string", optional=True),
        "os": r.get(machine, "machine", "os", "string", optional=True),
        "memory_bytes": r.get(machine, "machine", "memory_bytes", "integer", optional=True),
        "cpu_min_khz": r.get(machine, "machine", "cpu_min_khz", "integer", optional=True),
        "cpu_max_khz": r.get(machine, "machine", "cpu_max_khz", "integer", optional=True),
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
        for i, t in enumerate(tests):
            if not _KINDS["integer"](t):
                r.fail('the field "options.tests[%d]" should be an integer, not %s' % (i, _type_name(t)))
        run.options = {
            "tests": tests,
            "frames": r.get(options, "options", "frames", "integer", nullable=True),
            "scale": r.get(options, "options", "scale", "number"),
            "min_seconds": r.get(options, "options", "min_seconds", "number"),
            "repeat": r.get(options, "options", "repeat", "integer"),
            "max_repeat": r.get(options, "options", "max_repeat", "integer", optional=True),
            "max_cv": r.get(options, "options", "max_cv", "number", optional=True),
            "workers": r.get(options, "options", "workers", "integer", optional=True),
            "max_workers": r.get(options, "options", "max_workers", "integer", optional=True),
            "tolerance": r.get(options, "options", "tolerance", "number", optional=True),
        }
        data = r.get(doc, "", "data_files", "object")
        run.data_files = {k: r.get(data, "data_files", k, "string") for k in ("draculf.bin", "bunnybig.3do")}
        check = r.get(doc, "", "verification", "object")
        run.verification = r.get(check, "verification", "result", "string", nullable=True) or ""
        run.checkpoints_differing = r.get(check, "verification", "checkpoints_differing", "integer")

    if version >= 3:
        run.sentinel_best_ms = float(r.get(doc, "", "sentinel_best_ms", "number"))
        conditions = r.get(doc, "", "conditions", "object")
        run.conditions = {
            "affinity": r.numbers(conditions, "conditions", "affinity"),
            "load_start": r.get(conditions, "conditions", "load_start", "number", nullable=True),
            "load_end": r.get(conditions, "conditions", "load_end", "number", nullable=True),
            "busy_cpus_start": r.numbers(conditions, "conditions", "busy_cpus_start"),
            "busy_cpus_end": r.numbers(conditions, "conditions", "busy_cpus_end"),
        }
    tests = r.get(doc, "", "tests", "list")
    names = set()
    for i, t in enumerate(tests):
        where = "tests[%d]" % i
        if not isinstance(t, dict):
            r.fail('the field "%s" should be an object, not %s' % (where, _type_name(t)))
        fps = r.get(t, where, "fps", "number")
        figures = TestFigures(
            index=r.get(t, where, "index", "integer"),
            name=r.get(t, where, "name", "string"),
            frames=r.get(t, where, "frames", "integer"),
            fps=float(fps),
            fps_low=float(fps),
            fps_high=float(fps),
        )
        if fps < 0:
            r.fail('the field "%s.fps" is below 0' % where)
        if figures.name in names:
            r.fail('the test "%s" is in the file twice' % printable(figures.name))
        names.add(figures.name)
        figures.median_ms = r.get(t, where, "median_ms", "number", optional=True)
        figures.p95_ms = r.get(t, where, "p95_ms", "number", optional=True)
        figures.max_ms = r.get(t, where, "max_ms", "number", optional=True)
        if version >= 2:
            figures.fps_low = float(r.get(t, where, "fps_low95", "number"))
            figures.fps_high = float(r.get(t, where, "fps_high95", "number"))
            figures.cv = float(r.get(t, where, "cv", "number"))
            figures.runs_fps = r.numbers(t, where, "runs_fps")
            figures.fps_min = r.get(t, where, "fps_min", "number", optional=True)
            figures.fps_max = r.get(t, where, "fps_max", "number", optional=True)
            figures.noisy = bool(r.get(t, where, "noisy", "true or false", optional=True))
            figures.typical_fps = figures.fps
            times = r.numbers(t, where, "frame_times_ms", optional=True)
            if times is not None:
                if any(v < 0 for v in times):
                    r.fail('the field "%s.frame_times_ms" holds a time below 0' % where)
                figures.frame_times_ms = times
                stride = r.get(t, where, "frame_times_stride", "integer", optional=True)
                figures.frame_times_stride = stride if stride and stride > 0 else 1
        if version >= 3:
            figures.typical_fps = float(r.get(t, where, "typical_fps", "number"))
            figures.unsettled = r.get(t, where, "unsettled", "true or false")
            figures.disturbed = r.get(t, where, "disturbed", "true or false")
            causes = r.get(t, where, "causes", "list")
            for k, cause in enumerate(causes):
                if cause not in CAUSES:
                    r.fail('the field "%s.causes[%d]" should be one of %s, not %s'
                           % (where, k, ", ".join(CAUSES), printable(repr(cause))))
            figures.causes = causes
            figures.workers_fps = r.numbers(t, where, "workers_fps")
            used = r.get(t, where, "workers_used", "list")
            if len(used) != len(figures.workers_fps) or not all(isinstance(u, bool) for u in used):
                r.fail('the field "%s.workers_used" should be a list of true or false, one a worker' % where)
            figures.workers_used = used
            disturbance = r.get(t, where, "disturbance", "object")
            inner = where + ".disturbance"
            figures.cpu_share = float(r.get(disturbance, inner, "cpu_share", "number"))
            figures.sentinel_slowdown = float(r.get(disturbance, inner, "sentinel_slowdown", "number"))
        run.tests.append(figures)
    return run


def read_results(path):
    """The Run of one file, with the results screen beside it (same name, .bmp) if there is one."""
    try:
        with open(path, "rb") as f:
            data = f.read()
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
