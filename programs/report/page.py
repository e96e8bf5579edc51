"""The report page: one HTML file with its style and every picture inside it (data: URIs), so
that it opens anywhere without a network or other files. Every text that comes from a
results file goes through esc()."""

import base64
import html
import os

import charts
import tables
from text import printable

STYLE = """
body { font-family: sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.6em; margin: 0.3em 0; } h2 { margin-top: 1.8em; border-bottom: 1px solid #ccc; }
h3 { margin-bottom: 0.3em; } h2.group { font-size: 1.4em; margin-top: 1em; border-bottom: 3px solid #3a6ea5; }
p.summary { font-size: 1.25em; margin: 0.4em 0; } p.made { margin: 0.2em 0; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.85em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
td { overflow-wrap: anywhere; } th { background: #eee; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; overflow-wrap: normal; }
td.s { white-space: nowrap; overflow-wrap: normal; } td.w { overflow-wrap: normal; }
.conditions table { font-size: 0.78em; }
tr.baseline td { background: #fff3e6; } td.differs, tr.baseline td.differs { background: #ffe08a; }
td.differs::after { content: " \\2260"; color: #a06000; } .unknown { color: #888; font-style: italic; }
.warnings { border: 2px solid #c0392b; background: #fdecea; padding: 0.3em 1em; margin: 1em 0; }
.warnings h2 { margin-top: 0.3em; border: none; color: #c0392b; font-size: 1.1em; }
.seen { border: 2px solid #b7950b; background: #fdf6e3; padding: 0.3em 1em; margin: 1em 0; }
.seen h2 { margin-top: 0.3em; border: none; color: #7d6608; font-size: 1.1em; }
.note { color: #555; font-size: 0.9em; } img { max-width: 100%; } code { font-size: 0.9em; }
div.table { overflow-x: auto; max-width: 100%; } img.screen { width: 640px; max-width: 100%; image-rendering: pixelated; }
figure { display: inline-block; margin: 0.5em 1em 0.5em 0; } figcaption { font-size: 0.85em; }
.overall { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 0 2em; }
section.test, section.frame-times { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 0 2em; }
section.test h3, section.frame-times h3 { flex: 0 0 100%; } .chart-box { flex: 1 1 30em; min-width: 0; }
.chart-box img { width: 100%; max-width: 800px; } .flags { word-break: break-all; min-width: 16em; }
"""


def esc(value):
    """Text from a file, shown literally: control characters as \\xNN, markup escaped."""
    return html.escape(printable(str(value)), quote=True)


def _image(png, alt, css_class="chart"):
    """A picture, or the parts of a chart split for its many rows (a list), one after another."""
    if isinstance(png, list):
        return "".join(_image(part, alt, css_class) for part in png)
    data = base64.b64encode(png).decode("ascii")
    kind = "svg+xml" if png.lstrip()[:1] == b"<" else "png"
    return '<img class="%s" alt="%s" src="data:image/%s;base64,%s">' % (css_class, esc(alt), kind, data)


def _number(value, form="%.1f"):
    return "" if value is None else form % value


def _table(columns, rows, row_class=None):
    """columns: (heading, function of a row giving (text already escaped, css class))."""
    out = ['<div class="table"><table><tr>%s</tr>' % "".join("<th>%s</th>" % h for h, _ in columns)]
    for row in rows:
        cls = row_class(row) if row_class else ""
        cells = []
        for _, cell in columns:
            text, css = cell(row)
            cells.append('<td class="%s">%s</td>' % (css, text) if css else "<td>%s</td>" % text)
        out.append('<tr class="%s">%s</tr>' % (cls, "".join(cells)) if cls else "<tr>%s</tr>" % "".join(cells))
    out.append("</table></div>")
    return "\n".join(out)


def _text(key):
    return lambda row: (esc(row[key]) if row[key] not in (None, "") else "", "")


def _num(key, form="%.1f"):
    return lambda row: (_number(row[key], form), "n")


def _baseline_row(row):
    return "baseline" if row.get("baseline") else ""


def plural(count, one, many=None):
    return "%d %s" % (count, one if count == 1 else many or one + "s")


UNKNOWN = '<span class="unknown">unknown</span>'


def _marked(base, shown):
    """A column whose cell is marked where the row's value differs from the baseline row's.
    shown(row) gives the cell's text (escaped) from the row; a value not known (None or "")
    shows as unknown."""
    def cell(row):
        value = shown(row)
        text = UNKNOWN if value is None else value
        return text, "differs" if row is not base and value != shown(base) else ""
    return cell


def _value(key, form=None):
    """The escaped value of row[key], or None when it is not known."""
    def shown(row):
        value = row[key]
        if value is None or value == "":
            return None
        return esc(form % value if form else value)
    return shown


def _warnings(report):
    if not report["warnings"]:
        return ""
    items = []
    # A host that failed but left a results file (a run stopped part way) has incomplete
    # results, not none.
    with_results = {d["label"] for d in report["devices"]}
    for w in report["warnings"]:
        if w.get("failed"):
            what = "the host <b>%s</b> (%s) failed, %s:" % (
                esc(w["label"]), esc(w["file"]), "its results incomplete" if w["label"] in with_results else "no results")
        elif w["baseline"]:
            what = "the baseline <b>%s</b> (%s), kept as the baseline:" % (esc(w["label"]), esc(w["file"]))
        else:
            what = "<b>%s</b> (%s), not compared:" % (esc(w["label"]), esc(w["file"]))
        items.append('<li class="warning">%s<ul>%s</ul></li>' % (what, "".join("<li>%s</li>" % esc(r) for r in w["reasons"])))
    excluded = sum(1 for w in report["warnings"] if w["excluded"] and not w.get("failed"))
    failed = sum(1 for w in report["warnings"] if w.get("failed") and w["label"] not in with_results)
    incomplete = sum(1 for w in report["warnings"] if w.get("failed") and w["label"] in with_results)
    if excluded:
        said = ("%s cannot be compared fairly with the baseline and %s kept out of the charts and tables above and "
                "below." % (plural(excluded, "file"), "is" if excluded == 1 else "are"))
    elif failed or incomplete:
        said = ""
    else:
        said = "Every file is compared, but the baseline's own figures are flawed."
    if failed:
        said += "%s%s failed and gave no results." % (" " if said else "", plural(failed, "host"))
    if incomplete:
        said += "%s%s failed, %s incomplete." % (" " if said else "", plural(incomplete, "host"),
                                                  "its results" if incomplete == 1 else "their results")
    return ('<div class="warnings"><h2>Not compared fairly</h2><p>%s</p><ul>%s</ul></div>'
            % (said, "\n".join(items)))


def _seen(report):
    """What the compared runs' passes showed: the passes and workers left out and why."""
    if not report["seen"]:
        return ""
    items = ['<li><b>%s</b> (%s)%s:<ul>%s</ul></li>' % (
        esc(s["label"]), esc(s["file"]), ", the baseline" if s["baseline"] else "",
        "".join("<li>%s</li>" % esc(line) for line in s["lines"])) for s in report["seen"]]
    return ('<div class="seen"><h2>Passes and workers left out</h2><p>Compared all the same: the figures '
            'are of the passes and workers that were not flagged. Each flag, and what to do about it, is in the '
            'companion\'s docs/devices.md.</p><ul>%s</ul></div>' % "\n".join(items))


def _wrapped(cell, css_class):
    """The cell's text inside a span of that class."""
    def show(row):
        text, css = cell(row)
        return '<span class="%s">%s</span>' % (css_class, text), css
    return show


def _any(rows, key):
    """Whether any row knows the value of key: a column that no file of the group records (before
    format 6) is left out."""
    return any(row[key] not in (None, "") for row in rows)


def _devices(report):
    rows = report["devices"]
    base = next(r for r in rows if r["baseline"])
    m = lambda shown: _marked(base, shown)  # noqa: E731

    def frequency(row):
        parts = [esc(x) for x in (row["cpu_frequency"], row["governor"]) if x]
        return " ".join(parts) if parts else None

    def sdl(row):
        if not row["sdl_linked"]:
            return None
        return esc(row["sdl_linked"]) + (" (%s)" % esc(row["sdl_compiled"]) if row["sdl_compiled"] else "")

    devices = [("device", _text("label")), ("CPU", m(_value("cpu"))), ("cores", m(_value("cores", "%d"))),
               ("memory", m(_value("memory"))), ("OS", m(_value("os"))), ("kernel", m(_value("kernel"))),
               ("CPU frequency", m(frequency))]
    # Files of format 6 on: the cluster the run was pinned to and the CPUs each worker ran on
    # (which differ from run to run, unmarked).
    if _any(rows, "cluster") or _any(rows, "worker_cpus"):
        devices += [("cluster", m(_value("cluster"))),
                    ("workers on CPUs", lambda r: (esc(r["worker_cpus"]), "") if r["worker_cpus"] else (UNKNOWN, ""))]
    devices += [("SDL (built with)", m(sdl)),
               ("video driver", lambda r: (esc(r["video_driver"]) if r["video_driver"] else "none", "")),
               ("mode", m(_value("mode"))), ("file", lambda r: (esc(os.path.basename(r["file"])), ""))]
    builds = [("device", _text("label")), ("compiler", m(_value("compiler"))),
              ("build type", m(_value("build_type"))), ("sources", m(_value("version"))),
              ("flags", _wrapped(m(_value("flags")), "flags")),
              ("date of the run", _text("date")), ("format", m(_value("format_version", "%d")))]
    return ("<h2>Devices</h2><p class=\"note\">A cell that differs from the baseline's is marked.</p>" +
            _table(devices, rows, _baseline_row) + "<h2>Builds</h2>" + _table(builds, rows, _baseline_row))


def _conditions(report):
    base = next(c for c in report["conditions"] if c["role"] == "baseline")

    # Figures are kept on one line and words whole; the labels and lists wrap where they must.
    def cell(key):
        def show(row):
            kind = "" if key == "tests" else "w" if key in ("profile", "mode", "verification") or "sha" in key else "s"
            css = kind + (" differs" if row[key] != base[key] else "")
            if row[key] in ("", None):
                return UNKNOWN, css.strip()
            text = esc(row[key])
            if key.endswith("sha256"):
                text = '<span title="%s">%s</span>' % (text, text[:12])
            return text, css.strip()
        return show

    def clock(row):
        """The measured clock: "best 2390 MHz (2371-2398), kept best 2395"."""
        if row["clock_best_mhz"] is None:
            return None
        text = "best %.0f MHz" % row["clock_best_mhz"]
        if row["clock_low_mhz"] is not None and row["clock_high_mhz"] is not None:
            text += " (%.0f-%.0f)" % (row["clock_low_mhz"], row["clock_high_mhz"])
        if row["clock_reference_mhz"] is not None:
            text += ", kept best %.0f" % row["clock_reference_mhz"]
        return text

    def shown(show):
        """A column of text that may differ from the baseline's without marking it."""
        def cell(row):
            text = show(row)
            return (UNKNOWN, "") if text in (None, "") else (esc(text), "")
        return cell

    # The options the group's files record, each in a column of its own.
    options = [(heading, column) for column, heading in tables.option_columns(report["conditions"])]
    keys = ([("device", "label"), ("role", "role"), ("profile", "profile"), ("resolution", "resolution"),
             ("mode", "mode"), ("tests", "tests"), ("--frames", "frames"), ("--scale", "scale")] + options +
            [("draculf.bin SHA-256", "draculf_sha256"), ("bunnybig.3do SHA-256", "bunnybig_sha256"),
             ("checkpoints", "verification"), ("complete", "complete")])
    columns = [(h, _text(k) if k == "label" else (lambda r: (esc(r["role"]), "w")) if k == "role" else cell(k))
               for h, k in keys]
    # Files of format 6 on: the measured clock.
    if _any(report["conditions"], "clock_best_mhz"):
        columns.append(("measured clock", shown(clock)))
    notes = "".join("<li><b>%s</b>: %s</li>" % (esc(r["label"]), esc(n)) for r in report["conditions"] for n in r["notes"])
    return ("<h2>Run conditions</h2><p class=\"note\">What each run drew and how; a cell that differs from the "
            "baseline's is marked.</p><div class=\"conditions\">" + _table(columns, report["conditions"], _baseline_row) +
            "</div>" +
            ('<ul class="notes">%s</ul>' % notes if notes else ""))


def _ratio_text(row):
    if row["ratio"] is None:
        return ""
    return "x%.3f" % row["ratio"]


def _summary(group, why):
    """The group's answer in a line: how many devices, the baseline, the fastest and by how
    much; then what was left out."""
    report, baseline = group["report"], group["baseline"]
    compared = report["compared"]
    rows = [r for r in report["overall"] if not r["baseline"]]
    # Only a device none of whose verdicts is withheld is ranked by its ratio; the others are
    # named as unsure, with why, in the words compare prints beside its mean.
    ranked = [r for r in rows if not r["unsure"]]
    unsure = [r for r in rows if r["unsure"]]
    line = "%s, baseline <b>%s</b>" % (plural(len(compared), "device"), esc(baseline.label))
    if ranked:
        top = max(ranked, key=lambda r: r["geometric_mean"])
        if top["geometric_mean"] > 1:
            line += "; fastest <b>%s</b>, %.2fx the baseline" % (esc(top["label"]), top["geometric_mean"])
        else:
            low = min(ranked, key=lambda r: r["geometric_mean"])
            line += "; the baseline is the fastest; slowest <b>%s</b>, %.2fx the baseline" % (
                esc(low["label"]), low["geometric_mean"])
    if unsure:
        line += "; unsure, not ranked: %s" % ", ".join(
            "<b>%s</b> (%s)" % (esc(r["label"]), esc(r["unsure"][len("unsure: "):])) for r in unsure)
    if not rows:
        line += "; no other device to compare it with"
    excluded = sum(1 for w in report["warnings"] if w["excluded"])
    if excluded:
        line += "; %s not compared (below)" % plural(excluded, "file")
    note = ' <span class="note">(baseline: %s; <code>--baseline</code> chooses another)</span>' % esc(why) if why else ""
    return '<p class="summary">%s.%s</p>' % (line, note)


def _overall(report, baseline_label, anchor):
    rows = report["overall"]
    if len(rows) < 2:
        return ""
    chart = charts.ratio_chart(rows)
    table = _table([("device", _text("label")), ("geometric mean", _num("geometric_mean", "%.3f")),
                    ("tests", _num("tests", "%d")), ("verdicts", lambda r: (esc(r["unsure"]), ""))],
                   charts.ranked(rows), _baseline_row)
    unsure = (" Hatched, below the others and not ranked: a device a verdict of whose tests is withheld (unsure), "
              "and why." if any(r["unsure"] for r in rows) else "")
    return ('<div class="overall" id="%s-overall"><div>%s</div><div>%s<p class="note">Per device, the geometric mean '
            'over the tests it shares with the baseline, %s, of its ratios of frames per second (above 1: faster).%s'
            '</p></div></div>' % (anchor, _image(chart, "geometric mean of the ratios"), table, esc(baseline_label),
                                  unsure))


def _spread(low, high, runs):
    """An interval or range as text, or "-" for a single run, which has none."""
    if runs < 2 or low is None or high is None:
        return "-"
    return "%.1f..%.1f" % (low, high)


def _single_device(report):
    """The figures of a group of one device: a table, as there is nothing to chart against."""
    columns = [("test", lambda r: ("%d %s" % (r["test_index"], esc(r["test"])), "")), ("fps", _num("fps")),
               ("95 % interval", lambda r: (_spread(r["fps_low95"], r["fps_high95"], r["runs"]), "n")),
               ("lowest..highest", lambda r: (_spread(r["fps_min"], r["fps_max"], r["runs"]), "n")),
               ("cv %", lambda r: ("%.2f" % r["cv_percent"] if r["runs"] >= 2 else "-", "n")),
               ("runs", _num("runs", "%d")), ("marks", _text("marks"))]
    return ('<h2>Frames per second, test by test</h2><p class="note">The only device of its profile and mode: its '
            'figures (%s), with nothing to compare them with. A single run has no interval or variation ("-").</p>'
            % _figures(report["tests"]) + _table(columns, report["tests"]))


# What the bars and figures are, by the figure the files give as their frames per second.
FIGURES = {"headline": "the headline figure (per worker, each frame's fastest time summed over the range; the mean "
                       "over the fastest half of the workers; above any one run's figure), with its 95 % interval "
                       "over those workers",
           "median of the runs": "the median of the runs (files before format 3), with the 95 % interval of the "
                                 "mean of the runs"}


def _figures(rows):
    """The figures the rows show, as words for a caption."""
    kinds = list(dict.fromkeys(r["figure"] for r in rows))
    return "; ".join("%s%s" % ("" if len(kinds) == 1 else "for files of format %s, " % (
        "3 on" if k == "headline" else "1 and 2"), FIGURES[k]) for k in kinds)


def _per_test(report, baseline_label):
    if len(report["compared"]) < 2:
        return _single_device(report) if report["tests"] else ""
    out = ['<h2>Frames per second, test by test</h2><p class="note">Bars and fps: %s (black); grey: the lowest '
           'and highest run\'s own figure; hatched and named beside the bar: a test DISTURBED (every pass flagged) or '
           'unsettled (two halves of the workers disagreed), whose verdict is withheld, or noisy (files of format 2: '
           'runs varied more than --max-cv). The ratio is to the '
           'baseline, %s (above 1: faster), with its interval from the two intervals. A single run has no interval '
           'or variation ("-").</p>' % (esc(_figures(report["tests"])), esc(baseline_label))]
    names = []
    for row in report["tests"]:
        if row["test"] not in names:
            names.append(row["test"])
    for name in names:
        rows = [r for r in report["tests"] if r["test"] == name]
        chart_rows = [{"label": r["label"], "fps": r["fps"], "low": r["fps_low95"], "high": r["fps_high95"],
                       "min": r["fps_min"], "max": r["fps_max"], "baseline": r["baseline"], "noisy": r["noisy"],
                       "marks": r["marks"], "figure": r["figure"],
                       "ratio": _ratio_text(r)} for r in rows]
        title = "%d %s" % (rows[0]["test_index"], name)
        columns = [("device", _text("label")), ("fps", _num("fps")),
                   ("95 % interval", lambda r: (_spread(r["fps_low95"], r["fps_high95"], r["runs"]), "n")),
                   ("lowest..highest", lambda r: (_spread(r["fps_min"], r["fps_max"], r["runs"]), "n")),
                   ("cv %", lambda r: ("%.2f" % r["cv_percent"] if r["runs"] >= 2 else "-", "n")),
                   ("runs", _num("runs", "%d")),
                   ("ratio", lambda r: (_number(r["ratio"], "%.3f"), "n")),
                   ("ratio interval", lambda r: ("%.3f..%.3f" % (r["ratio_low"], r["ratio_high"]) if r["ratio_low"] is not None else "", "n")),
                   ("marks", _text("marks")), ("verdict", _text("verdict"))]
        out.append('<section class="test"><h3>%s</h3><div class="chart-box">%s</div>%s</section>' % (
            esc(title), _image(charts.fps_chart(chart_rows), "frames per second of " + title),
            _table(columns, sorted(rows, key=lambda r: -r["fps"]), _baseline_row)))
    return "\n".join(out)


def _frame_times(report):
    rows = report["frame_times"]
    if not rows:
        return ""
    out = ['<h2>Frame times</h2><p class="note">From the runs made with <code>--frame-times</code>: '
           'each frame\'s time over every run, a dot a frame; black: the median; red: the 99th percentile. The '
           'dots far to the right are the stutters. "Slow": frames over twice the median.</p>']
    names = []
    for row in rows:
        if row["test"] not in names:
            names.append(row["test"])
    for name in names:
        group = [r for r in rows if r["test"] == name]
        title = "%d %s" % (group[0]["test_index"], name)
        group.sort(key=lambda r: not r["baseline"])
        chart = charts.frame_time_chart(group)
        columns = [("device", _text("label")), ("frames", lambda r: ("%d%s" % (r["frames_recorded"], " (every %d)" % r["every_kth_frame"] if r["every_kth_frame"] > 1 else ""), "n")),
                   ("median ms", _num("median_ms", "%.4f")), ("p95 ms", _num("p95_ms", "%.4f")),
                   ("p99 ms", _num("p99_ms", "%.4f")), ("max ms", _num("max_ms", "%.4f")),
                   ("slow %", _num("slow_percent", "%.1f"))]
        out.append('<section class="frame-times"><h3>%s</h3><div class="chart-box">%s</div>%s</section>' % (
            esc(title), _image(chart, "frame times of " + title), _table(columns, group, _baseline_row)))
    return "\n".join(out)


def _screens(runs, pictures):
    shown = [run for run in runs if run.bmp_path]
    if not shown:
        return ""
    out = ['<h2 id="screens">Results screens</h2><p class="note">Saved by the runs with <code>--results-bmp</code>.</p>']
    for run in shown:
        out.append('<figure>%s<figcaption>%s (%s)</figcaption></figure>' % (
            _image(pictures[run.bmp_path], "results screen of " + run.label, "screen"), esc(run.label),
            esc(os.path.basename(run.bmp_path))))
    return "\n".join(out)


def _group(group, number, several, why):
    report, baseline = group["report"], group["baseline"]
    anchor = "group%d" % number
    heading = ('<h2 class="group" id="%s">%s</h2>' % (anchor, esc(group["title"]))) if several else ""
    return "\n".join(p for p in (
        '<section class="group">', heading, _summary(group, why), _overall(report, baseline.label, anchor),
        _warnings(report), _seen(report), _per_test(report, baseline.label), _devices(report), _conditions(report),
        _frame_times(report), "</section>") if p)


def render(title, runs, found, pictures, made, why=""):
    """The whole page: a section a group of build_groups (the baseline's first), then the
    results screens. pictures: {bmp path: PNG bytes}; made: the date of the report; why: how
    the baseline was chosen, when it was not asked for."""
    several = len(found) > 1
    others = ""
    if several:
        others = "; other profiles and modes in groups of their own below: %s" % ", ".join(
            '<a href="#group%d">%s</a>' % (i, esc(g["title"])) for i, g in enumerate(found) if i)
    made_line = '<p class="made note">%s%s. Made %s.</p>' % (plural(len(runs), "results file"), others, esc(made))
    parts = ['<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">',
             '<meta name="viewport" content="width=device-width, initial-scale=1">',
             "<title>%s</title><style>%s</style></head><body>" % (esc(title), STYLE),
             "<h1>%s</h1>" % esc(title), made_line]
    for i, group in enumerate(found):
        parts.append(_group(group, i, several, why if i == 0 else ""))
    parts += [_screens(runs, pictures), "</body></html>\n"]
    return "\n".join(p for p in parts if p)
