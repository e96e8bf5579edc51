"""The report's pictures, drawn with matplotlib (Agg, no display) into PNG bytes."""

import io

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the back end is chosen)
from matplotlib import ticker  # noqa: E402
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

plt.rcParams.update({"font.size": 9, "axes.spines.top": False, "axes.spines.right": False})


def _text(label):
    """A label as matplotlib shows it literally: control characters visible, '$' not taken
    as the start of a formula; cut to LABEL_MOST characters."""
    text = printable(label)
    if len(text) > LABEL_MOST:
        text = text[:LABEL_MOST - 1] + "\u2026"
    return text.replace("$", r"\$")


def _parts(rows):
    """The rows in runs of at most ROWS_PER_CHART, one chart each."""
    return [rows[i:i + ROWS_PER_CHART] for i in range(0, len(rows), ROWS_PER_CHART)] or [rows]


def _png(figure):
    out = io.BytesIO()
    figure.savefig(out, format="png", dpi=DPI, bbox_inches="tight")
    plt.close(figure)
    return out.getvalue()


def _height(rows):
    return 0.9 + 0.38 * max(rows, 1)


def fps_chart(rows):
    """Horizontal bars of frames per second, the fastest on top, as a list of PNG pictures of
    at most ROWS_PER_CHART rows on one scale. rows: dicts with label, fps, low, high (95 %
    interval), min, max (or None), baseline (bool), noisy (bool), ratio text."""
    top = max([r["fps"] for r in rows] + [r["high"] for r in rows] + [r["max"] or 0 for r in rows] + [1.0])
    return [_fps_part(list(reversed(part)), top) for part in _parts(sorted(rows, key=lambda r: -r["fps"]))]


def _fps_part(rows, top):
    figure, axes = plt.subplots(figsize=(WIDTH_INCHES, _height(len(rows))))
    ys = range(len(rows))
    colours = [BASELINE_COLOUR if r["baseline"] else OTHER_COLOUR for r in rows]
    bars = axes.barh(ys, [r["fps"] for r in rows], color=colours, height=0.6)
    for bar, r in zip(bars, rows):
        if r["noisy"]:
            bar.set_hatch("//")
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
    axes.set_yticks(list(ys), [_text(r["label"]) for r in rows])
    axes.set_xlabel("frames per second (median of the runs)")
    axes.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=7, frameon=False)
    return _png(figure)


def ratio_chart(rows):
    """Bars of each run's geometric mean ratio to the baseline, with a line at 1, the largest on
    top, as a list of PNG pictures as fps_chart makes them.
    rows: dicts with label, geometric_mean, baseline (bool)."""
    top = max([r["geometric_mean"] for r in rows] + [1.0])
    return [_ratio_part(list(reversed(part)), top)
            for part in _parts(sorted(rows, key=lambda r: -r["geometric_mean"]))]


def _ratio_part(rows, top):
    figure, axes = plt.subplots(figsize=(WIDTH_INCHES, _height(len(rows))))
    ys = range(len(rows))
    axes.barh(ys, [r["geometric_mean"] for r in rows], height=0.6,
              color=[BASELINE_COLOUR if r["baseline"] else OTHER_COLOUR for r in rows])
    axes.axvline(1.0, color="black", linewidth=1)
    for y, r in zip(ys, rows):
        axes.text(top * 1.02, y, "x%.3f" % r["geometric_mean"], va="center", fontsize=8)
    axes.set_xlim(0, top * 1.2)
    axes.set_yticks(list(ys), [_text(r["label"]) for r in rows])
    axes.set_xlabel("geometric mean of the ratios of frames per second to the baseline (above 1: faster)")
    return _png(figure)


def frame_time_chart(rows):
    """A strip of dots per run, one dot a frame at its time (ms, logarithmic), with the median
    and the 99th percentile marked: the dots far to the right are the stutters; a list of PNG
    pictures of at most ROWS_PER_CHART rows on one scale.
    rows: dicts with label, times (list of ms), median_ms, p99_ms, baseline (bool); the first on top."""
    times = [max(t, 1e-4) for r in rows for t in r["times"]] + [max(r["p99_ms"], 1e-4) for r in rows]
    span = (min(times) / 1.5, max(times) * 1.5) if times else None
    return [_frame_time_part(part, span) for part in _parts(rows)]


def _frame_time_part(rows, span):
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
    axes.set_yticks(range(count), [_text(r["label"]) for r in reversed(rows)])
    axes.set_xlabel("time of one frame, ms (logarithmic)")
    axes.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=7, frameon=False)
    return _png(figure)


def bmp_to_png(path):
    """The picture of a BMP file as PNG bytes; raises OSError or ValueError if it is not one."""
    with Image.open(path) as picture:
        if picture.format != "BMP":
            raise ValueError("not a BMP picture")
        out = io.BytesIO()
        picture.convert("RGB").save(out, format="PNG", optimize=True)
    return out.getvalue()
