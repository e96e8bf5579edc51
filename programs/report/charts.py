"""The report's pictures, drawn with matplotlib (Agg, no display) into PNG bytes."""

import io

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the back end is chosen)
from matplotlib import patches, ticker  # noqa: E402
from PIL import Image  # noqa: E402

from text import printable  # noqa: E402

BASELINE_COLOUR = "#d9822b"
OTHER_COLOUR = "#3a6ea5"
WIDTH_INCHES = 8.0
DPI = 100
# However many devices, a chart stays a picture of a drawable size: at most this many rows
# each, the next rows in the next chart on the same scale; a label is cut to this many
# characters (the tables beside show it whole).
ROWS_PER_CHART = 60
LABEL_MOST = 40

UNSURE_COLOUR = "#9a9a9a"
# The hatches of a test's marks (tables.marks) and of an unsure device; the marks are also named
# under the device's label, so that they read without colour.
HATCHES = (("DISTURBED", "xx"), ("unsettled", ".."), ("noisy", "//"))
UNSURE_HATCH = "\\\\"
# The figure a bar shows, by what the files give as their frames per second (tables.figure_name).
FIGURE_NAMES = {"headline": "the headline figure", "median of the runs": "the median of the runs"}

# The form of the pictures: PNG in the page; the tests draw SVG, whose text stays text.
FORM = "png"
plt.rcParams.update({"font.size": 9, "axes.spines.top": False, "axes.spines.right": False, "svg.fonttype": "none"})


def _text(label, marks=""):
    """A label as matplotlib shows it literally: control characters visible, '$' not taken
    as the start of a formula; cut to LABEL_MOST characters; the marks, if any, on a line
    below it."""
    text = printable(label)
    if len(text) > LABEL_MOST:
        text = text[:LABEL_MOST - 1] + "\u2026"
    if marks:
        text += "\n" + printable(marks)
    return text.replace("$", r"\$")


def _hatch(marks):
    """The hatch of a test's marks (tables.marks), one for each mark; "" for none."""
    words = marks.split(" ")
    return "".join(hatch for word, hatch in HATCHES if word in words)


def _mark_legend(axes, hatches):
    """The legend: the handles already drawn, then a patch for each mark's hatch used."""
    handles, _ = axes.get_legend_handles_labels()
    for word, hatch in HATCHES:
        if any(hatch in used for used in hatches):
            handles.append(patches.Patch(facecolor=OTHER_COLOUR, edgecolor="white", hatch=hatch, label=word))
    if handles:
        axes.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=7, frameon=False)


def _parts(rows):
    """The rows in runs of at most ROWS_PER_CHART, one chart each."""
    return [rows[i:i + ROWS_PER_CHART] for i in range(0, len(rows), ROWS_PER_CHART)] or [rows]


def _picture(figure, form):
    """The figure as the bytes of a picture: "png", or "svg"; FORM when not given."""
    form = form or FORM
    out = io.BytesIO()
    figure.savefig(out, format=form, dpi=DPI, bbox_inches="tight", metadata={"Date": None} if form == "svg" else None)
    plt.close(figure)
    return out.getvalue()


def _height(rows):
    return 0.9 + 0.38 * max(rows, 1)


def fps_chart(rows, form=None):
    """Horizontal bars of frames per second, the fastest on top, as a list of pictures of at
    most ROWS_PER_CHART rows on one scale. rows: dicts with label, fps, low, high (95 %
    interval), min, max (or None), baseline (bool), marks (the test's, tables.marks:
    hatched, and named under the label), ratio text."""
    top = max([r["fps"] for r in rows] + [r["high"] for r in rows] + [r["max"] or 0 for r in rows] + [1.0])
    return [_fps_part(list(reversed(part)), top, form) for part in _parts(sorted(rows, key=lambda r: -r["fps"]))]


def _fps_part(rows, top, form):
    figure, axes = plt.subplots(figsize=(WIDTH_INCHES, _height(len(rows))))
    ys = range(len(rows))
    colours = [BASELINE_COLOUR if r["baseline"] else OTHER_COLOUR for r in rows]
    bars = axes.barh(ys, [r["fps"] for r in rows], color=colours, height=0.6)
    hatches = set()
    for bar, r in zip(bars, rows):
        hatch = _hatch(r["marks"])
        if hatch:
            hatches.add(hatch)
            bar.set_hatch(hatch)
            bar.set_edgecolor("white")
    # The lowest and highest run in the lower half of the bar, the interval across its middle.
    spread = [(y, r) for y, r in zip(ys, rows) if r["min"] is not None and r["max"] is not None]
    axes.errorbar([(r["min"] + r["max"]) / 2 for _, r in spread], [y - 0.18 for y, _ in spread],
                  xerr=[(r["max"] - r["min"]) / 2 for _, r in spread], fmt="none", ecolor="#707070",
                  elinewidth=1, capsize=2, label="lowest .. highest run", zorder=3)
    # The interval is of the mean of the runs, and need not hold the median the bar shows.
    axes.errorbar([(r["low"] + r["high"]) / 2 for r in rows], ys, xerr=[(r["high"] - r["low"]) / 2 for r in rows],
                  fmt="none", ecolor="black", elinewidth=1.5, capsize=4, label="95 % interval", zorder=4)
    for y, r in zip(ys, rows):
        axes.text(top * 1.02, y, "%.1f  %s" % (r["fps"], r["ratio"]), va="center", fontsize=8)
    axes.set_xlim(0, top * 1.3)
    axes.set_yticks(list(ys), [_text(r["label"], r["marks"]) for r in rows])
    figures = sorted({FIGURE_NAMES.get(r.get("figure"), FIGURE_NAMES["headline"]) for r in rows})
    axes.set_xlabel("frames per second (%s)" % " or ".join(figures))
    _mark_legend(axes, hatches)
    return _picture(figure, form)


def ranked(rows):
    """The overall rows in the order they are shown: the devices ranked by their geometric
    mean, the largest first, then those whose mean is unsure (a verdict under it withheld)."""
    return sorted(rows, key=lambda r: (bool(r["unsure"]), -r["geometric_mean"]))


def ratio_chart(rows, form=None):
    """Bars of each run's geometric mean ratio to the baseline, with a line at 1, the largest on
    top and the unsure ones (hatched, grey, "unsure" under the label) below the others, as a
    list of pictures as fps_chart makes them.
    rows: dicts with label, geometric_mean, baseline (bool), unsure (why, or "")."""
    top = max([r["geometric_mean"] for r in rows] + [1.0])
    return [_ratio_part(list(reversed(part)), top, form) for part in _parts(ranked(rows))]


def _ratio_part(rows, top, form):
    figure, axes = plt.subplots(figsize=(WIDTH_INCHES, _height(len(rows))))
    ys = range(len(rows))
    bars = axes.barh(ys, [r["geometric_mean"] for r in rows], height=0.6,
                     color=[UNSURE_COLOUR if r["unsure"] else BASELINE_COLOUR if r["baseline"] else OTHER_COLOUR
                            for r in rows])
    for bar, r in zip(bars, rows):
        if r["unsure"]:
            bar.set_hatch(UNSURE_HATCH)
            bar.set_edgecolor("white")
    axes.axvline(1.0, color="black", linewidth=1)
    for y, r in zip(ys, rows):
        axes.text(top * 1.02, y, "x%.3f%s" % (r["geometric_mean"], "  unsure" if r["unsure"] else ""), va="center",
                  fontsize=8)
    axes.set_xlim(0, top * 1.25)
    axes.set_yticks(list(ys), [_text(r["label"], "unsure, not ranked" if r["unsure"] else "") for r in rows])
    axes.set_xlabel("geometric mean of the ratios of frames per second to the baseline (above 1: faster)")
    return _picture(figure, form)


def frame_time_chart(rows, form=None):
    """A strip of dots per run, one dot a frame at its time (ms, logarithmic), with the median
    and the 99th percentile marked: the dots far to the right are the stutters; a list of
    pictures of at most ROWS_PER_CHART rows on one scale.
    rows: dicts with label, times (list of ms), median_ms, p99_ms, baseline (bool), marks (the
    test's marks, named under the label); the first on top."""
    times = [max(t, 1e-4) for r in rows for t in r["times"]] + [max(r["p99_ms"], 1e-4) for r in rows]
    span = (min(times) / 1.5, max(times) * 1.5) if times else None
    return [_frame_time_part(part, span, form) for part in _parts(rows)]


def _frame_time_part(rows, span, form):
    figure, axes = plt.subplots(figsize=(WIDTH_INCHES, _height(len(rows))))
    count = len(rows)
    for k, r in enumerate(rows):
        y = count - 1 - k
        # A fixed spread across the strip (golden-ratio steps), so that equal times do not hide each other.
        offsets = [((i * 0.6180339887) % 1.0 - 0.5) * 0.5 for i in range(len(r["times"]))]
        axes.scatter([max(t, 1e-4) for t in r["times"]], [y + o for o in offsets], s=8, alpha=0.6, linewidths=0,
                     color=BASELINE_COLOUR if r["baseline"] else OTHER_COLOUR)
        axes.vlines([r["median_ms"]], y - 0.35, y + 0.35, colors="black", linewidth=2,
                    label="median" if k == 0 else None)
        axes.vlines([r["p99_ms"]], y - 0.35, y + 0.35, colors="#b03030", linewidth=1.5,
                    label="99th percentile" if k == 0 else None)
    axes.set_xscale("log")
    if span:
        axes.set_xlim(*span)
    axes.xaxis.set_major_locator(ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
    axes.xaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: "%g" % v))
    axes.xaxis.set_minor_formatter(ticker.NullFormatter())
    axes.set_ylim(-0.6, count - 0.4)
    axes.set_yticks(range(count), [_text(r["label"], r.get("marks", "")) for r in reversed(rows)])
    axes.set_xlabel("time of one frame, ms (logarithmic)")
    axes.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=7, frameon=False)
    return _picture(figure, form)


def bmp_to_png(path):
    """The picture of a BMP file as PNG bytes; raises OSError or ValueError if it is not one."""
    with Image.open(path) as picture:
        if picture.format != "BMP":
            raise ValueError("not a BMP picture")
        out = io.BytesIO()
        picture.convert("RGB").save(out, format="PNG", optimize=True)
    return out.getvalue()
