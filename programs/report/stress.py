"""The stress runs in the report: the companion command's stress results files (format
"bench565-stress", benchcli_<profile> stress --json), read by the table of their fields
(formats/stress_fields.tsv) with the checks every results file gets, and shown per device as a
plot of the frame rate of each loop over time with the clock and the temperature beside it
(an SVG inside the page), and a table of the stability of every device."""

import csv
import dataclasses
import html
import io
import os
from dataclasses import dataclass, field

import results
from results import ResultsError, shown, shown_name
from text import printable

STRESS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "formats", "stress_fields.tsv")
try:
    FIELDS = results.load_fields(STRESS_TABLE)
except results.FieldsError as _e:
    raise SystemExit("report.py: %s" % _e)
_FIXED = {f.key: f for f in FIELDS if f.kind == "fixed"}
FORMAT_NAME = _FIXED["format"].choices[0]
VERSIONS = tuple(range(_FIXED["format_version"].low, _FIXED["format_version"].high + 1))
RUN_FIELDS = [f for f in FIELDS if "[]/" not in f.key and f.kind not in ("fixed", "objects")]
OBJECTS = {f.key: f for f in FIELDS if f.kind == "objects"}


def _inner(prefix):
    return [dataclasses.replace(f, key=f.key[len(prefix):]) for f in FIELDS if f.key.startswith(prefix)]


TEST_FIELDS, LOOP_FIELDS = _inner("tests[]/"), _inner("loops[]/")
# A device holds its speed when its worst loop is at this share of its best or more (the
# command's HOLD_SHARE).
HOLD_SHARE = 0.97


@dataclass
class StressRun:
    path: str
    label: str  # unique among the report's runs (results.unique_labels)
    recorded_label: str
    values: dict  # the file's fields other than its tests and loops, by key ("machine/cpu")
    tests: list  # per test, its fields by key
    loops: list  # per loop, its fields by key
    bmp_path: str = None
    complete: bool = True
    stability: float = 0.0
    verdict: str = ""
    profile: str = ""


def is_stress(doc):
    return isinstance(doc, dict) and doc.get("format") == FORMAT_NAME


def parse_stress(path, doc):
    """A StressRun from the document of a stress results file; ResultsError naming the file and
    the first field at fault, in the words of the run's results files' reader."""
    r = results._Reader(path)
    version = doc.get("format_version")
    if not results._is_whole(version):
        r.fail('field "format_version" must be a whole number, not %s' % shown(version))
    if version not in VERSIONS:
        raise ResultsError("%s is of stress format version %s; this command reads versions %d to %d%s" % (
            shown_name(path), shown(version), VERSIONS[0], VERSIONS[-1],
            " (it was written by a newer version of the command)" if version > VERSIONS[-1] else ""))
    values = results._read_fields(r, doc, "", RUN_FIELDS, version)
    parts = {}
    for key, inner in (("tests", TEST_FIELDS), ("loops", LOOP_FIELDS)):
        entries = r.array(r.find(doc, "", key), key, OBJECTS[key].most)
        parts[key] = []
        for i, entry in enumerate(entries):
            where = "%s[%d]" % (key, i)
            if not isinstance(entry, dict):
                r.refuse(where, "an object", entry)
            parts[key].append(results._read_fields(r, entry, where + ".", inner, version))
    tests, loops = parts["tests"], parts["loops"]
    if not tests:
        r.refuse("tests", "an array of 1 to %d entries" % OBJECTS["tests"].most, [])
    if len(tests) != len(values["options/tests"]):
        r.fail('field "tests" does not match "options.tests"')
    for i, loop in enumerate(loops):
        for key in ("frames", "fps", "fastest_ms"):
            if len(loop[key]) != len(tests):
                r.fail('field "loops[%d].%s" does not hold one entry a test' % (i, key))
        if loop["loop"] != i + 1:
            r.fail('field "loops[%d].loop" must be %d, not %s' % (i, i + 1, shown(loop["loop"])))
    return StressRun(path=path, label="", recorded_label=values["label"], values=values, tests=tests, loops=loops,
                     complete=values["complete"], stability=values["stability"], verdict=values["verdict"],
                     profile=values["profile"])


def read_all(paths):
    """The run results and the stress results of the files, each read once (a pipe too):
    (runs, stress runs); ResultsError for the first file that is neither."""
    runs, stressed = [], []
    for path in paths:
        data = results.read_file(path)
        doc = results.decode_json(path, data)
        if is_stress(doc):
            stressed.append(parse_stress(path, doc))
        else:
            runs.append(results.read_results(path, data, doc))
    return runs, stressed


def esc(value):
    return html.escape(printable(str(value)), quote=True)


# The plot: the frame rate above, the clock and the temperature in two strips beneath it, on
# one axis of time. Sizes in pixels.
WIDTH, LEFT, RIGHT = 420, 52, 12
FPS_HEIGHT, STRIP_HEIGHT, GAP = 150, 56, 22
FPS_COLOUR, CLOCK_COLOUR, KERNEL_COLOUR, HEAT_COLOUR = "#3a6ea5", "#2e8b57", "#8a8a8a", "#c0392b"


def _scale(low, high, top, height):
    """A function from a value to its y in a strip from top, of height, low at its bottom."""
    span = (high - low) or 1.0
    return lambda v: top + height - (v - low) / span * height


def _strip(out, name, unit, series, top, height, x_of, ends, css):
    """A strip of lines of points [(time, value)], each (label, colour, points, class); its
    scale from 0 (frame rates) or from the values' lowest."""
    values = [v for _, _, points, _ in series for _, v in points]
    if not values:
        out.append('<text x="%d" y="%d" class="none">%s: not known</text>' % (LEFT, top + height / 2, esc(name)))
        return
    low, high = (0.0, max(values) * 1.08) if css == "fps" else (min(values) * 0.98, max(values) * 1.02)
    y_of = _scale(low, high, top, height)
    out.append('<rect x="%d" y="%d" width="%d" height="%d" class="frame"/>' % (LEFT, top, WIDTH - LEFT - RIGHT, height))
    for tick in (low, high):
        out.append('<text x="%d" y="%.1f" class="tick" text-anchor="end">%s</text>'
                   % (LEFT - 4, y_of(tick) + 3, "%.0f" % tick if tick >= 10 else "%.1f" % tick))
    out.append('<text x="%d" y="%d" class="name">%s</text>' % (LEFT + 4, top - 4, esc("%s (%s)" % (name, unit))))
    for label, colour, points, cls in series:
        if not points:
            continue
        path = " ".join("%.1f,%.1f" % (x_of(t), y_of(v)) for t, v in points)
        out.append('<polyline class="%s" points="%s" fill="none" stroke="%s" stroke-width="1.5"/>' % (cls, path, colour))
        for k, (t, v) in enumerate(points):
            out.append('<circle class="%s" data-loop="%d" data-value="%s" cx="%.1f" cy="%.1f" r="2.5" fill="%s">'
                       '<title>%s</title></circle>' % (cls, ends[k][0], "%.6g" % v, x_of(t), y_of(v), colour,
                                                       esc("%s, loop %d: %.1f %s" % (label, ends[k][0], v, unit))))


def plot(run):
    """The SVG of one device's loops: each loop's frame rate (per test) at its middle in time,
    and the measured clock, the kernel's and the hottest zone at its end."""
    loops = run.loops
    total = max([l["start_seconds"] + l["seconds"] for l in loops] + [1e-9])
    minutes = total >= 120
    x_of = lambda t: LEFT + t / total * (WIDTH - LEFT - RIGHT)  # noqa: E731
    mids = [(l["loop"], l["start_seconds"] + l["seconds"] / 2) for l in loops]
    ends = [(l["loop"], l["start_seconds"] + l["seconds"]) for l in loops]
    names = ["%d %s" % (t["index"], t["name"]) for t in run.tests]
    colours = [FPS_COLOUR, "#d9822b", "#7b3fa0", "#1f9e89", "#b8860b", "#555555", "#e377c2"]
    fps = [(name, colours[j % len(colours)], [(m, l["fps"][j]) for (_, m), l in zip(mids, loops)], "fps")
           for j, name in enumerate(names)]
    clock = [("measured", CLOCK_COLOUR, [(e, l["clock_mhz"]) for (_, e), l in zip(ends, loops)
                                         if l["clock_mhz"] is not None], "clock"),
             ("kernel", KERNEL_COLOUR, [(e, l["kernel_khz"] / 1000) for (_, e), l in zip(ends, loops)
                                        if l["kernel_khz"] is not None], "kernel")]
    heat = [("hottest zone", HEAT_COLOUR, [(e, l["hottest_c"]) for (_, e), l in zip(ends, loops)
                                            if l["hottest_c"] is not None], "heat")]
    top = 18
    height = top + FPS_HEIGHT + 2 * (GAP + STRIP_HEIGHT) + 30
    out = ['<svg xmlns="http://www.w3.org/2000/svg" class="stress-plot" width="%d" height="%d" viewBox="0 0 %d %d" '
           'role="img" aria-label="%s">' % (WIDTH, height, WIDTH, height, esc("frame rate per loop of " + run.label))]
    _strip(out, "frame rate" + ("" if len(names) == 1 else " per test"), "fps", fps, top, FPS_HEIGHT, x_of,
           mids, "fps")
    # The hold: 97 % of the best loop's rate of the first test.
    best = max(l["fps"][0] for l in loops)
    hold = _scale(0.0, max(v for _, _, p, _ in fps for _, v in p) * 1.08, top, FPS_HEIGHT)(HOLD_SHARE * best)
    out.append('<line class="hold" x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#999" stroke-dasharray="4 3"/>'
               % (LEFT, WIDTH - RIGHT, hold, hold))
    _strip(out, "clock", "MHz", [s for s in clock if s[2]] or clock[:1], top + FPS_HEIGHT + GAP, STRIP_HEIGHT, x_of,
           ends, "clock")
    _strip(out, "temperature", "\u00b0C", heat, top + FPS_HEIGHT + 2 * GAP + STRIP_HEIGHT, STRIP_HEIGHT, x_of, ends,
           "heat")
    axis = height - 12
    for k in range(5):
        t = total * k / 4
        out.append('<text x="%.1f" y="%d" class="tick" text-anchor="%s">%s</text>'
                   % (x_of(t), axis, ("start", "middle", "middle", "middle", "end")[k],
                      "%.1f min" % (t / 60) if minutes else "%.1f s" % t))
    out.append("</svg>")
    return "".join(out)


STYLE = """
.stress-devices { display: flex; flex-wrap: wrap; gap: 0.5em 1.5em; }
.stress-device { margin: 0; } .stress-device h3 { margin: 0.2em 0; font-size: 1em; }
.stress-device p { margin: 0.1em 0; font-size: 0.85em; max-width: 420px; }
svg.stress-plot { font-size: 10px; } svg.stress-plot .frame { fill: #fafafa; stroke: #ccc; }
svg.stress-plot .tick { fill: #555; } svg.stress-plot .name { fill: #222; }
"""


def _fell(test):
    if test["fell_loop"] is None:
        return "held"
    return "loop %d, %.1f s in" % (test["fell_loop"], test["fell_seconds"])


def rows(stressed):
    """The stability table's rows: a device and test each."""
    out = []
    for run in stressed:
        for t in run.tests:
            out.append({"label": run.label, "file": os.path.basename(run.path), "test": "%d %s" % (t["index"], t["name"]),
                        "loops": len(run.loops), "planned": run.values["options/loops"],
                        "minutes": run.values["options/minutes"], "best_loop": t["best_loop"], "best_fps": t["best_fps"],
                        "worst_loop": t["worst_loop"], "worst_fps": t["worst_fps"], "stability": t["stability"],
                        "fell": _fell(t), "complete": run.complete, "verdict": t["verdict"],
                        "cluster": run.values["cluster/core_kind"]})
    return out


def section(stressed):
    """The page's section of the stress runs: a plot per device, then the table of stability."""
    if not stressed:
        return ""
    out = ['<section class="stress"><h2 id="stress">Stress: does each device hold its speed?</h2>',
           '<p class="note">Each test drawn back to back for minutes in loops of equal length '
           '(<code>stress</code>): the frame rate of each loop, the dashed line at %.0f %% of the best; the '
           'measured clock (green; the kernel\'s grey) and the hottest thermal zone at the end of each loop. '
           'Stability: the worst loop over the best.</p><div class="stress-devices">' % (HOLD_SHARE * 100)]
    for run in stressed:
        out.append('<figure class="stress-device"><h3>%s</h3>%s<p>%s%s</p></figure>' % (
            esc(run.label), plot(run), esc(run.verdict), "" if run.complete else " (incomplete)"))
    out.append("</div>")
    columns = [("device", "label"), ("test", "test"), ("loops", "loops"), ("best loop", "best"),
               ("worst loop", "worst"), ("stability", "stability"), ("fell below %.0f %%" % (HOLD_SHARE * 100), "fell"),
               ("verdict", "verdict"), ("file", "file")]
    out.append('<h3>Stability</h3><div class="table"><table class="stability"><tr>%s</tr>'
               % "".join("<th>%s</th>" % h for h, _ in columns))
    for row in sorted(rows(stressed), key=lambda r: -r["stability"]):
        cells = {"label": esc(row["label"]), "test": esc(row["test"]),
                 "loops": "%d of %d%s" % (row["loops"], row["planned"], "" if row["complete"] else ", incomplete"),
                 "best": "%d (%.1f fps)" % (row["best_loop"], row["best_fps"]),
                 "worst": "%d (%.1f fps)" % (row["worst_loop"], row["worst_fps"]),
                 "stability": "%.1f %%" % (row["stability"] * 100), "fell": esc(row["fell"]),
                 "verdict": esc(row["verdict"]), "file": esc(row["file"])}
        out.append("<tr>%s</tr>" % "".join('<td class="%s">%s</td>' % (key, cells[key]) for _, key in columns))
    out.append("</table></div></section>")
    return "\n".join(out)


def insert(page_html, stressed):
    """The page with the stress section (and its style) added: after the run groups."""
    if not stressed:
        return page_html
    page_html = page_html.replace("</style>", STYLE + "</style>", 1)
    return page_html.replace("</body>", section(stressed) + "\n</body>", 1)


def page(title, stressed, made):
    """A page of stress runs alone."""
    return ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
            '<meta name="viewport" content="width=device-width, initial-scale=1"><title>%s</title><style>%s%s</style>'
            '</head><body><h1>%s</h1><p class="made note">%d stress results file%s. Made %s.</p>\n%s\n</body></html>\n'
            % (esc(title), _page_style(), STYLE, esc(title), len(stressed), "" if len(stressed) == 1 else "s",
               esc(made), section(stressed)))


def _page_style():
    import page as run_page  # the run report's style, for one look across the pages
    return run_page.STYLE


CSV_COLUMNS = ("label", "file", "test", "loops", "planned", "minutes", "best_loop", "best_fps", "worst_loop",
               "worst_fps", "stability", "fell", "complete", "verdict", "cluster")


def csv_text(stressed):
    """The stability table as CSV, a row per device and test."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(CSV_COLUMNS)
    for row in rows(stressed):
        writer.writerow([_cell(row[c]) for c in CSV_COLUMNS])
    return out.getvalue()


def _cell(value):
    import tables  # the report's rule for a CSV cell
    return tables._cell(value)
