"""The report's tables, built from the runs and the baseline; the page and the CSV files
show the same ones."""

import csv
import io
import os

import comparison
import groups
import results


UNKNOWN = "unknown"


def _memory(n):
    return "%.1f GiB" % (n / 2**30) if n else None


def _frequency(machine):
    """CPU 0's frequency limits, each "unknown" where the file does not know it; None when it
    knows neither."""
    low, high = machine.get("cpu_min_khz"), machine.get("cpu_max_khz")
    if not low and not high:
        return None
    return "%s..%s MHz" % tuple("%.0f" % (v / 1000) if v else UNKNOWN for v in (low, high))


def _sha(value):
    return value or "not recorded"


def _cluster(run):
    """The cluster the run was pinned to, "1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz"; None for
    files that record none (before format 6)."""
    text = comparison.cluster_text(run)
    if text is None or run.cluster_index is None:
        return text
    return "%d of %d: %s" % (run.cluster_index, len(run.clusters), text)


def _passes(n):
    return "%d pass%s" % (n, "" if n == 1 else "es")


def _seen(run, baseline):
    """What the run's passes showed, test by test: those left out of the headline and why (the
    causes), with what was seen in them and of the workers left out; None when no test had any.
    The run is compared all the same: this is no warning of a run kept out."""
    lines = []
    for t in run.tests:
        if not (t.causes or t.seen):
            continue
        if t.disturbed:
            what = "DISTURBED, every pass flagged"
        elif t.runs_left_out:
            what = "%s left out of the figure" % _passes(t.runs_left_out)
        else:
            what = "workers left out of the figure" if t.seen else "passes left out of the figure"
        if t.causes:
            what += " (%s)" % ", ".join(t.causes)
        lines.append("%d %s: %s%s" % (t.index, t.name, what, ": " + "; ".join(t.seen) if t.seen else ""))
    if not lines:
        return None
    return {"label": run.label, "file": run.path, "baseline": run is baseline, "lines": lines}


def _compared(runs, baseline):
    """The runs compared with the baseline (it among them), and a warning for each run with a
    reason to be doubted or left out."""
    warnings, compared = [], []
    for run in runs:
        reasons = comparison.own_problems(run)
        if run is not baseline:
            reasons = comparison.differences(baseline, run) + reasons
        excluded = bool(reasons) and run is not baseline
        if reasons:
            warnings.append({"label": run.label, "file": run.path, "baseline": run is baseline,
                             "excluded": excluded, "reasons": reasons})
        if not excluded:
            compared.append(run)
    return warnings, compared


def _device(run, baseline):
    m, b, s = run.machine, run.build, run.sdl
    return {
        "label": run.label, "file": run.path, "cpu": run.cpu or None, "cores": m.get("cores") or None,
        "memory": _memory(m.get("memory_bytes")), "os": m.get("os") or None, "kernel": m.get("kernel") or None,
        "cpu_frequency": _frequency(m), "governor": m.get("governor") or None, "cluster": _cluster(run),
        "worker_cpus": ", ".join(run.worker_cpus),
        "sdl_linked": s.get("linked") or None, "sdl_compiled": s.get("compiled") or None,
        "video_driver": s.get("video_driver") or None, "mode": run.mode or "not recorded",
        "compiler": b.get("compiler") or None, "build_type": b.get("build_type") or None,
        "flags": b.get("flags") or None, "version": run.version_built or None, "date": run.date,
        "format_version": run.version, "baseline": run is baseline,
    }


# The options a results file records (its fields "options/...", formats/results_fields.tsv), in
# the table's order, but the tests, frames and scale, which the conditions show apart: each
# option's column, its heading and the factor its value is shown with (a share as a percentage).
_SHOWN_OPTIONS = {"settle_seconds": ("settle_seconds", "--settle", 1), "max_cv": ("max_cv_percent", "--max-cv %", 100),
                  "tolerance": ("tolerance_percent", "--tolerance %", 100)}
OPTIONS = [(name,) + _SHOWN_OPTIONS.get(name, (name, "--" + name.replace("_", "-"), 1))
           for name in dict.fromkeys(f.key.split("/", 1)[1] for f in results.FIELDS if f.key.startswith("options/"))
           if name not in ("tests", "frames", "scale")]


def option_columns(rows):
    """The options' columns (column, heading) that any of the conditions' rows records: an option
    that no file of them has (one of an older or newer format) gets no column."""
    return [(column, heading) for _, column, heading, _ in OPTIONS if any(r[column] not in (None, "") for r in rows)]


def _options(o):
    values = {}
    for name, column, _, factor in OPTIONS:
        value = o.get(name)
        values[column] = "" if value is None else round(value * factor, 10) if factor != 1 else value
    return values


def _conditions(run, baseline, compared):
    o = run.options
    frames = o.get("frames")
    return {
        "label": run.label, "role": "baseline" if run is baseline else "compared" if run in compared else "not compared",
        "profile": run.profile, "resolution": "%dx%d" % (run.width, run.height),
        "mode": run.mode or "not recorded",
        "tests": ",".join(str(t) for t in o["tests"]) if "tests" in o else "",
        "frames": ("all" if not frames else frames) if o else "",
        "scale": o.get("scale", ""), **_options(o),
        "draculf_sha256": _sha(run.data_files.get("draculf.bin")),
        "bunnybig_sha256": _sha(run.data_files.get("bunnybig.3do")),
        "verification": run.verification or "not recorded", "complete": "yes" if run.complete else "no",
        "clock_best_mhz": run.clock_best_mhz, "clock_low_mhz": run.clock_low_mhz,
        "clock_high_mhz": run.clock_high_mhz, "clock_reference_mhz": run.clock_reference_mhz,
        "notes": comparison.notes(baseline, run) if run in compared else [], "baseline": run is baseline,
    }


def marks(t):
    """A test's marks as the companion's table shows them: "DISTURBED (time-sliced)", "unsettled",
    both apart by a space, or "noisy" (files of format 2); "" for none."""
    found = []
    if t.disturbed:
        found.append("DISTURBED (%s)" % ", ".join(t.causes) if t.causes else "DISTURBED")
    if t.unsettled:
        found.append("unsettled")
    if t.noisy:
        found.append("noisy")
    return " ".join(found)


def figure_name(run):
    """What a run's frames per second (fps) are: the headline figure from format 3 on, the median
    of the runs before it."""
    return "headline" if run.version >= 3 else "median of the runs"


def _test(t, run, baseline, base_test):
    r = comparison.ratio(base_test, t, baseline, run) if base_test else None
    return {
        "test_index": t.index, "test": t.name, "label": run.label, "baseline": run is baseline,
        "fps": t.fps, "fps_low95": t.fps_low, "fps_high95": t.fps_high, "fps_min": t.fps_min,
        "fps_max": t.fps_max, "cv_percent": t.cv * 100, "runs": len(t.runs_fps) or 1, "noisy": t.noisy,
        "disturbed": t.disturbed, "unsettled": t.unsettled, "marks": marks(t), "figure": figure_name(run),
        "ratio": r.value if r else None, "ratio_low": r.low if r else None,
        "ratio_high": r.high if r else None, "clock_low_mhz": t.clock_low_mhz, "clock_high_mhz": t.clock_high_mhz,
        "causes": t.causes, "seen": t.seen,
        "verdict": ("baseline" if run is baseline else r.verdict) if r else
                   ("no baseline figure" if not base_test else "no figure"),
    }


def _frame_times(t, run, baseline):
    ordered = sorted(t.frame_times_ms)
    median = comparison.percentile(ordered, 0.5)
    return {
        "test_index": t.index, "test": t.name, "label": run.label, "baseline": run is baseline,
        "frames_recorded": len(ordered), "every_kth_frame": t.frame_times_stride, "marks": marks(t),
        "median_ms": median, "p95_ms": comparison.percentile(ordered, 0.95),
        "p99_ms": comparison.percentile(ordered, 0.99), "max_ms": ordered[-1],
        "slow_percent": 100.0 * sum(1 for v in ordered if v > 2 * median) / len(ordered),
        "times": t.frame_times_ms,
    }


def build(runs, baseline):
    """Every table of the report as a dict of lists of rows (dicts of plain values)."""
    warnings, compared = _compared(runs, baseline)
    seen = [s for s in (_seen(run, baseline) for run in compared) if s]
    # The tables list the baseline first, then the runs compared, then the others.
    ordered = [baseline] + [r for r in compared if r is not baseline] + [r for r in runs if r not in compared]
    devices = [_device(run, baseline) for run in ordered]
    conditions = [_conditions(run, baseline, compared) for run in ordered]
    base_tests = {t.name: t for t in baseline.tests}
    tests, frame_times = [], []
    for name in comparison.test_names(compared):
        for run in compared:
            t = next((t for t in run.tests if t.name == name), None)
            if t is None:
                continue
            tests.append(_test(t, run, baseline, base_tests.get(name)))
            if t.frame_times_ms:
                frame_times.append(_frame_times(t, run, baseline))
    overall = []
    for run in compared:
        mean, count = comparison.geometric_mean(baseline, run)
        if mean is None:
            continue
        # The mean is unsure where a verdict of a test under it is withheld, in compare's words.
        verdicts = [r["verdict"] for r in sorted((r for r in tests if r["label"] == run.label and r["ratio"] is not None),
                                                 key=lambda r: base_tests[r["test"]].index)]
        overall.append({"label": run.label, "baseline": run is baseline, "geometric_mean": mean, "tests": count,
                        "unsure": "" if run is baseline else comparison.mean_unsure(verdicts)})
    return {"warnings": warnings, "seen": seen, "devices": devices, "conditions": conditions, "tests": tests,
            "overall": overall, "frame_times": frame_times, "compared": compared}


def build_groups(runs, baseline, named):
    """One report a group of runs of the same profile and mode, the baseline's first: a list
    of dicts with the group's key and title, its baseline, its runs and its tables (build)."""
    found = []
    for key, base, members in groups.partition(runs, baseline, named):
        found.append({"key": key, "title": groups.group_title(key), "baseline": base, "runs": members,
                      "report": build(members, base)})
    return found


# The CSV files written with --csv: name suffix, table, columns.
CSV_FILES = (
    ("devices", "devices", ("label", "file", "cpu", "cores", "memory", "os", "kernel", "cpu_frequency", "governor",
                            "cluster", "worker_cpus", "sdl_linked", "sdl_compiled", "video_driver", "mode", "compiler", "build_type", "flags",
                            "version", "date", "format_version")),
    # The options' columns, those that any run of the report records, come after "scale".
    ("conditions", "conditions", ("label", "role", "profile", "resolution", "mode", "tests", "frames", "scale",
                                  "draculf_sha256", "bunnybig_sha256", "verification", "complete", "clock_best_mhz",
                                  "clock_low_mhz", "clock_high_mhz", "clock_reference_mhz", "notes")),
    ("warnings", "warnings", ("label", "file", "baseline", "excluded", "reasons")),
    ("tests", "tests", ("test_index", "test", "label", "baseline", "fps", "fps_low95", "fps_high95", "fps_min",
                        "fps_max", "cv_percent", "runs", "noisy", "ratio", "ratio_low", "ratio_high", "verdict",
                        "clock_low_mhz", "clock_high_mhz", "causes", "seen", "marks", "figure")),
    ("overall", "overall", ("label", "baseline", "geometric_mean", "tests", "unsure")),
    ("frame-times", "frame_times", ("test_index", "test", "label", "baseline", "frames_recorded", "every_kth_frame",
                                    "median_ms", "p95_ms", "p99_ms", "max_ms", "slow_percent")),
)


def _cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, float):
        return "%.10g" % value
    if isinstance(value, int):
        return str(value)
    if isinstance(value, list):
        return _text_cell("; ".join(str(v) for v in value))
    return _text_cell(str(value))


def _text_cell(text):
    """Text from a results file as a spreadsheet shows it, never as a formula: a cell that
    begins with = + - @ (or a tab or carriage return) gets a leading apostrophe."""
    if text[:1] in ("=", "+", "-", "@", "\t", "\r"):
        return "'" + text
    return text


def csv_names(page_path):
    """The CSV files beside the page: (path, its entry of CSV_FILES) for each."""
    stem = os.path.splitext(page_path)[0]
    return [("%s-%s.csv" % (stem, entry[0]), entry) for entry in CSV_FILES]


def csv_texts(found, page_path):
    """The CSV files beside the page, {path: text}, from the groups of build_groups: each row
    with its group (profile and mode) first."""
    texts = {}
    for path, (suffix, table, columns) in csv_names(page_path):
        if table == "conditions":
            options = option_columns([row for group in found for row in group["report"]["conditions"]])
            at = columns.index("scale") + 1
            columns = columns[:at] + tuple(column for column, _ in options) + columns[at:]
        out = io.StringIO()
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(("group",) + columns)
        for group in found:
            for row in group["report"][table]:
                writer.writerow([_cell(group["title"])] + [_cell(row.get(c)) for c in columns])
        texts[path] = out.getvalue()
    return texts
