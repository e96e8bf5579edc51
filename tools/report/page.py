"""The report page: one HTML file with its style and every picture inside it (data: URIs), so
that it opens anywhere without a network or other files. Every text that comes from a
results file goes through esc()."""

import base64
import html
import os

import charts
from results import printable

STYLE = """
body { font-family: sans-serif; margin: 1.5em auto; max-width: 70em; padding: 0 1em; color: #222; }
h1 { font-size: 1.6em; } h2 { margin-top: 1.8em; border-bottom: 1px solid #ccc; } h3 { margin-bottom: 0.3em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.85em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; } td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.baseline td { background: #fff3e6; } td.differs { background: #ffe08a; }
.warnings { border: 2px solid #c0392b; background: #fdecea; padding: 0.5em 1em; margin: 1em 0; }
.warnings h2 { margin-top: 0.3em; border: none; color: #c0392b; }
.note { color: #555; font-size: 0.9em; } img { max-width: 100%; } code { font-size: 0.9em; }
div.table { overflow-x: auto; } img.screen { width: 640px; max-width: 100%; image-rendering: pixelated; }
figure { display: inline-block; margin: 0.5em 1em 0.5em 0; } figcaption { font-size: 0.85em; }
.wide { max-width: 30em; word-break: break-all; }
"""


def esc(value):
    """Text from a file, shown literally: control characters as \\xNN, markup escaped."""
    return html.escape(printable(str(value)), quote=True)


def _image(png, alt, css_class="chart"):
    data = base64.b64encode(png).decode("ascii")
    return '<img class="%s" alt="%s" src="data:image/png;base64,%s">' % (css_class, esc(alt), data)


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


def _warnings(report):
    if not report["warnings"]:
        return ""
    items = []
    for w in report["warnings"]:
        if w.get("failed"):
            what = "the host <b>%s</b> (%s) failed, no results:" % (esc(w["label"]), esc(w["file"]))
        elif w["baseline"]:
            what = "the baseline <b>%s</b> (%s), kept as the baseline:" % (esc(w["label"]), esc(w["file"]))
        else:
            what = "<b>%s</b> (%s), not compared:" % (esc(w["label"]), esc(w["file"]))
        items.append('<li class="warning">%s<ul>%s</ul></li>' % (what, "".join("<li>%s</li>" % esc(r) for r in w["reasons"])))
    excluded = sum(1 for w in report["warnings"] if w["excluded"] and not w.get("failed"))
    failed = sum(1 for w in report["warnings"] if w.get("failed"))
    return ('<div class="warnings" id="warnings"><h2>Not compared fairly</h2><p>%d of the files cannot be compared '
            'with the baseline and are kept out of the charts and tables below.%s</p><ul>%s</ul></div>'
            % (excluded, " %d hosts failed and gave no results." % failed if failed else "", "\n".join(items)))


def _devices(report):
    devices = [("device", _text("label")), ("CPU", _text("cpu")), ("cores", _num("cores", "%d")),
               ("memory", _text("memory")), ("OS", _text("os")), ("kernel", _text("kernel")),
               ("CPU frequency", lambda r: (esc(" ".join(x for x in (r["cpu_frequency"], r["governor"]) if x)), "")),
               ("SDL (built with)", lambda r: (esc(r["sdl_linked"]) + (" (%s)" % esc(r["sdl_compiled"]) if r["sdl_compiled"] else ""), "")),
               ("video driver", _text("video_driver")), ("mode", _text("mode")),
               ("file", lambda r: (esc(os.path.basename(r["file"])), ""))]
    builds = [("device", _text("label")), ("compiler", _text("compiler")), ("build type", _text("build_type")),
              ("sources", _text("version")), ("flags", lambda r: ('<span class="note">%s</span>' % esc(r["flags"]), "")),
              ("date of the run", _text("date")), ("format", _num("format_version", "%d"))]
    return ("<h2>Devices</h2>" + _table(devices, report["devices"], _baseline_row) + "<h2>Builds</h2>" +
            _table(builds, report["devices"], _baseline_row))


def _conditions(report):
    base = next(c for c in report["conditions"] if c["role"] == "baseline")

    def cell(key):
        def show(row):
            text = esc(row[key]) if row[key] != "" else ""
            if key.endswith("sha256"):
                text = '<span title="%s">%s</span>' % (text, text[:12])
            return text, "differs" if row[key] != base[key] else ""
        return show

    keys = [("device", "label"), ("role", "role"), ("profile", "profile"), ("resolution", "resolution"),
            ("mode", "mode"), ("tests", "tests"), ("--frames", "frames"), ("--scale", "scale"),
            ("--min-seconds", "min_seconds"), ("--repeat", "repeat"), ("--max-repeat", "max_repeat"),
            ("--max-cv %", "max_cv_percent"), ("draculf.bin SHA-256", "draculf_sha256"),
            ("bunnybig.3do SHA-256", "bunnybig_sha256"), ("checkpoints", "verification"), ("complete", "complete")]
    columns = [(h, _text(k) if k in ("label", "role") else cell(k)) for h, k in keys]
    notes = "".join("<li><b>%s</b>: %s</li>" % (esc(r["label"]), esc(n)) for r in report["conditions"] for n in r["notes"])
    return ("<h2>Run conditions</h2><p class=\"note\">What each run drew and how; a cell that differs from the "
            "baseline's is marked.</p>" + _table(columns, report["conditions"], _baseline_row) +
            ('<ul class="notes">%s</ul>' % notes if notes else ""))


def _ratio_text(row):
    if row["ratio"] is None:
        return ""
    return "x%.3f" % row["ratio"]


def _overall(report, baseline_label):
    rows = report["overall"]
    if not rows:
        return ""
    chart = charts.ratio_chart(rows)
    table = _table([("device", _text("label")), ("geometric mean", _num("geometric_mean", "%.3f")),
                    ("tests", _num("tests", "%d"))], sorted(rows, key=lambda r: -r["geometric_mean"]), _baseline_row)
    return ('<h2 id="overall">Overall</h2><p class="note">Per device, the geometric mean over the tests it shares '
            'with the baseline, %s, of its ratios of frames per second (above 1: faster).</p>' % esc(baseline_label) +
            _image(chart, "geometric mean of the ratios") + table)


def _per_test(report, baseline_label):
    out = ['<h2 id="tests">Frames per second, test by test</h2><p class="note">Bars: the median of the runs; black: '
           'the 95 %% interval of the mean; grey: the lowest and highest run; hatched: noisy. The ratio is to the '
           'baseline, %s (above 1: faster), with its interval from the two intervals.</p>' % esc(baseline_label)]
    names = []
    for row in report["tests"]:
        if row["test"] not in names:
            names.append(row["test"])
    for name in names:
        rows = [r for r in report["tests"] if r["test"] == name]
        chart_rows = [{"label": r["label"], "fps": r["fps"], "low": r["fps_low95"], "high": r["fps_high95"],
                       "min": r["fps_min"], "max": r["fps_max"], "baseline": r["baseline"], "noisy": r["noisy"],
                       "ratio": _ratio_text(r)} for r in rows]
        title = "%d %s" % (rows[0]["test_index"], name)
        columns = [("device", _text("label")), ("fps", _num("fps")),
                   ("95 % interval", lambda r: ("%.1f..%.1f" % (r["fps_low95"], r["fps_high95"]), "n")),
                   ("lowest..highest", lambda r: ("%.1f..%.1f" % (r["fps_min"], r["fps_max"]) if r["fps_min"] is not None and r["fps_max"] is not None else "", "n")),
                   ("cv %", _num("cv_percent", "%.2f")), ("runs", _num("runs", "%d")),
                   ("ratio", lambda r: (_number(r["ratio"], "%.3f"), "n")),
                   ("ratio interval", lambda r: ("%.3f..%.3f" % (r["ratio_low"], r["ratio_high"]) if r["ratio_low"] is not None else "", "n")),
                   ("verdict", lambda r: (esc(r["verdict"]) + (" (noisy)" if r["noisy"] else ""), ""))]
        out.append('<section class="test"><h3>%s</h3>%s%s</section>' % (
            esc(title), _image(charts.fps_chart(chart_rows), "frames per second of " + title),
            _table(columns, sorted(rows, key=lambda r: -r["fps"]), _baseline_row)))
    return "\n".join(out)


def _frame_times(report):
    rows = report["frame_times"]
    if not rows:
        return ""
    out = ['<h2 id="frame-times">Frame times</h2><p class="note">From the runs made with <code>--frame-times</code>: '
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
        out.append('<section class="frame-times"><h3>%s</h3>%s%s</section>' % (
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


def render(title, runs, baseline, report, pictures, made):
    """The whole page. pictures: {bmp path: PNG bytes}; made: the date of the report."""
    compared = len(report["compared"])
    intro = ('<p>%d results files, %d compared with the baseline <b>%s</b> (%s). Made %s.</p>'
             % (len(runs), compared, esc(baseline.label), esc(baseline.path), esc(made)))
    parts = ['<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">',
             '<meta name="viewport" content="width=device-width, initial-scale=1">',
             "<title>%s</title><style>%s</style></head><body>" % (esc(title), STYLE),
             "<h1>%s</h1>" % esc(title), intro, _warnings(report), _devices(report), _conditions(report),
             _overall(report, baseline.label), _per_test(report, baseline.label), _frame_times(report),
             _screens(runs, pictures), "</body></html>\n"]
    return "\n".join(p for p in parts if p)
