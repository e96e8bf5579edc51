"""Which runs can be compared with the baseline, and how their figures stand to its figures.

A run is compared only with a baseline that drew the same work the same way: the same
profile, mode, frame ranges and data files, on the same kind of cluster of cores (files of
format 6 on record it), a passed checkpoint check and every test finished. The rules are those of the companion command's compare, which refuses the same
differences; a report names them all rather than the first.
"""

import json
import math
import os
from dataclasses import dataclass

from text import printable


def _shown(value):
    return "not recorded" if value in ("", None) else printable(str(value))


def _sha(value):
    return _shown(value) if not value else printable(value[:12]) + "..."


def _frames(run):
    if "frames" not in run.options:
        return "not recorded"
    frames = run.options["frames"]
    return "all" if not frames else str(frames)


def _scale(run):
    return "%g" % run.options["scale"] if "scale" in run.options else "not recorded"


def own_problems(run):
    """What makes a run's figures worth little whatever they are compared with."""
    problems = []
    if run.verification == "failed":
        problems.append("its checkpoint pictures differed (%d), timed with --ignore-verify" % run.checkpoints_differing)
    if not run.complete:
        problems.append("the run was interrupted: it is incomplete")
    return problems


def differences(base, run):
    """Every difference that makes run's figures not comparable with base's, as phrases."""
    found = []

    def differ(what, a, b):
        if a != b:
            found.append("%s (%s in the baseline, %s here)" % (what, a, b))

    differ("profile", _shown(base.profile), _shown(run.profile))
    differ("resolution", "%dx%d" % (base.width, base.height), "%dx%d" % (run.width, run.height))
    differ("mode", _shown(base.mode), _shown(run.mode))
    differ("--frames", _frames(base), _frames(run))
    differ("--scale", _scale(base), _scale(run))
    # Frame ranges that differ for none of the reasons above (another version's schedule).
    if not found:
        frames = {t.name: t.frames for t in base.tests}
        for t in run.tests:
            if t.name in frames and frames[t.name] != t.frames:
                differ("the frames of test %s" % printable(t.name), str(frames[t.name]), str(t.frames))
    for name in ("draculf.bin", "bunnybig.3do"):
        differ("%s's SHA-256" % name, _sha(base.data_files.get(name)), _sha(run.data_files.get(name)))
    if cluster_recorded(base) and cluster_recorded(run) and not same_cluster(base, run):
        found.append("the cluster (%s in the baseline, %s here)" % (cluster_text(base), cluster_text(run)))
    return found


def cluster_recorded(run):
    """Whether the file records the clusters of its machine (format 6 on: every machine has one
    at least); files before it are not compared on the cluster."""
    return bool(run.clusters)


def same_cluster(a, b):
    """Two runs on one kind of cluster: its core kind, CPUs and clock range, or both on every CPU
    (not pinned), as the companion's compare has it."""
    if a.cluster_index is None or b.cluster_index is None:
        return a.cluster_index is None and b.cluster_index is None
    return ((a.cluster_kind, a.cluster_cpus, a.cluster_min_khz, a.cluster_max_khz)
            == (b.cluster_kind, b.cluster_cpus, b.cluster_min_khz, b.cluster_max_khz))


def cluster_text(run):
    """The cluster as the run named it ("CPUs 4-7, Cortex-A76, 408-2400 MHz"), None when the
    file records none."""
    if not cluster_recorded(run):
        return None
    if run.cluster_index is None:
        return "every CPU (not pinned)"
    if run.cluster_index < len(run.clusters):
        return printable(run.clusters[run.cluster_index])
    return "cluster %d of %d" % (run.cluster_index, len(run.clusters))


def notes(base, run):
    """What is worth knowing about a compared run without keeping it out."""
    found = []
    if run.version == 1:
        found.append("a file of format 1: no checkpoint check, mode or data files recorded")
    for key, what in (("min_seconds", "--min-seconds"), ("repeat", "--repeat"), ("max_cv", "--max-cv"),
                      ("workers", "--workers"), ("tolerance", "--tolerance")):
        a, b = base.options.get(key), run.options.get(key)
        if a != b and run is not base:
            found.append("%s differs (%s in the baseline, %s here): the figures are as steady as their intervals show"
                         % (what, _shown(a), _shown(b)))
    noisy = [printable(t.name) for t in run.tests if t.noisy]
    if noisy:
        found.append("noisy (runs varied more than --max-cv): " + ", ".join(noisy))
    disturbed = [printable(t.name) for t in run.tests if t.disturbed]
    if disturbed:
        found.append("disturbed in every run, no verdict: " + ", ".join(disturbed))
    unsettled = [printable(t.name) for t in run.tests if t.unsettled]
    if unsettled:
        found.append("unsettled (two halves of the workers disagreed), no verdict: " + ", ".join(unsettled))
    failed = ["%s (worker %s)" % (printable(t.name), ", ".join(str(w) for w in t.failed_workers))
              for t in run.tests if t.failed_workers]
    if failed or run.worker_failures:
        found.append("workers failed, the figures are of the others' passes: " + (", ".join(failed) or "no test kept")
                     + "".join("; " + printable(m) for m in run.worker_failures))
    apart = state_apart(base, run)
    if apart:
        found.append(apart + ", no verdicts")
    return found


# The rule's constants, in the table the companion's compare is built from too (its
# formats/verdict_rules.cmake makes a header of it), so that the two cannot differ.
RULES_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "formats", "verdict_rules.json")
# Each rule's bounds, as verdict_rules.cmake checks them.
RULE_BOUNDS = {"same_machine_spread": (0, 0.99), "sentinel_apart": (1, 100)}


class RulesError(Exception):
    """A table of verdict rules that cannot be read or is malformed; the message names it."""


def load_rules(path):
    """The rules' values by name from the table at path; RulesError naming it and the fault."""
    shown = printable(os.path.normpath(path))
    try:
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
    except OSError as e:
        raise RulesError("%s: cannot read the table of verdict rules: %s" % (shown, e.strerror or e))
    except ValueError as e:
        raise RulesError("%s: not a table of verdict rules: %s" % (shown, printable(str(e))))
    rules = table.get("rules") if isinstance(table, dict) else None
    if not isinstance(rules, dict):
        raise RulesError('%s: not a table of verdict rules (an object "rules")' % shown)
    values = {}
    for name, (low, high) in RULE_BOUNDS.items():
        entry = rules.get(name)
        if not isinstance(entry, dict) or "value" not in entry:
            raise RulesError("%s: rules.%s.value is missing" % (shown, name))
        value = entry["value"]
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
            raise RulesError("%s: rules.%s.value should be a number from %g to %g, not %s" % (
                shown, name, low, high, printable(json.dumps(value))))
        if not isinstance(entry.get("description"), str):
            raise RulesError("%s: rules.%s.description should be text" % (shown, name))
        values[name] = float(value)
    return values


try:
    _RULES = load_rules(RULES_PATH)
except RulesError as _e:
    raise SystemExit("report.py: %s" % _e)
# Two runs of one build on a quiet machine differ by up to this share: no smaller difference is
# called faster or slower, nor one within the spread between either run's workers (a machine
# whose state changed during the run). Calibration loops this much apart: another state.
SAME_MACHINE_SPREAD = _RULES["same_machine_spread"]
SENTINEL_APART = _RULES["sentinel_apart"]


def workers_spread(test):
    """(highest - lowest) / lowest of the workers that counted for the test; 0 when unknown."""
    used = [f for f, u in zip(test.workers_fps, test.workers_used) if u and f > 0]
    return max(used) / min(used) - 1 if used else 0.0


def clock_text(mhz, unit=True):
    """A clock as compare shows it: "3.48 GHz", "816 MHz" (without the unit: "3.48", "816")."""
    if mhz >= 999.5:
        return "%.2f GHz" % (mhz / 1000) if unit else "%.2f" % (mhz / 1000)
    return "%.0f MHz" % mhz if unit else "%.0f" % mhz


def clocks_apart(a, b):
    """"the machines ran at different clocks (3.48 and 3.21 GHz, 7.8 %)" when both clocks were
    measured (the baseline's first) and differ by more than two runs of one machine do, else ""."""
    a, b = a or 0, b or 0
    low, high = min(a, b), max(a, b)
    if not (low > 0 and (high - low) / high > SAME_MACHINE_SPREAD):
        return ""
    one_unit = (a >= 999.5) == (b >= 999.5)
    return "the machines ran at different clocks (%s and %s, %.1f %%)" % (
        clock_text(a, not one_unit), clock_text(b), 100 * (high - low) / high)


def state_apart(base, run):
    """A phrase when the two runs were in other machine states, else "": their measured clocks
    apart where both have one (format 6 on), else their calibration loops."""
    if (base.clock_best_mhz or 0) > 0 and (run.clock_best_mhz or 0) > 0:
        return clocks_apart(base.clock_best_mhz, run.clock_best_mhz)
    a, b = base.sentinel_best_ms, run.sentinel_best_ms
    if not ((a or 0) > 0 and (b or 0) > 0) or base.cpu != run.cpu or max(a, b) <= SENTINEL_APART * min(a, b):
        return ""
    return "the calibration loop took %.2fx the baseline's" % (b / a)


def unsure_because(base_test, test):
    """Why a test's verdict is withheld ("disturbed in the baseline (time-sliced)"), or ""."""
    for t, where in ((base_test, "the baseline"), (test, "this run")):
        if t.disturbed:
            return "disturbed in %s (%s)" % (where, ", ".join(t.causes))
    for t, where in ((base_test, "the baseline"), (test, "this run")):
        if t.unsettled:
            return "unsettled in %s" % where
    return ""


def no_interval(base_test, test):
    """Why the ratio of test's figure to base_test's has no interval ("one run"), or "": each
    figure needs an interval of its own, of two runs or more with a high end above 0 and, where
    the file records its workers (format 3 on), of two counted workers or more. Two workers that
    agree to the nanosecond give an interval of no width, an interval still. The companion's
    compare has the same rule."""
    def one_worker(t):
        return bool(t.workers_used) and sum(1 for u in t.workers_used if u) < 2

    if len(base_test.runs_fps) < 2 or len(test.runs_fps) < 2:
        return "one run"
    if not (base_test.fps_high > 0 and test.fps_high > 0):
        return "none measured"
    if one_worker(base_test) or one_worker(test):
        return "one counted worker"
    return ""


@dataclass
class Ratio:
    value: float  # other fps / baseline fps; above 1, the other is faster
    low: float = None  # interval from the two 95 % intervals, when both have one (no_interval)
    high: float = None
    unsure: str = ""  # why no verdict is given, as unsure_because and state_apart say
    base_spread: float = 0.0  # the spread between each run's counted workers (workers_spread)
    spread: float = 0.0
    missing: str = "one run"  # why there is no interval, as no_interval says, when low is None
    base_clock: float = None  # the clocks the two headlines were drawn at, where measured
    clock: float = None

    @property
    def margin(self):
        """No difference within this share is a verdict: what two runs of one machine differ
        by, or the spread between either run's workers where that is wider."""
        return max(SAME_MACHINE_SPREAD, self.base_spread, self.spread)

    @property
    def verdict(self):
        if self.unsure:
            return "unsure: " + self.unsure
        if self.low is None:
            return "no interval (%s)" % self.missing
        if self.low > 1 + self.margin:
            return self.per_clock("faster", self.low)
        if self.high < 1 / (1 + self.margin):
            return self.per_clock("slower", self.high)
        # Beyond what two runs of one machine differ by, but within the spread of a run's own
        # workers: that spread says the machine moved, not that the figures agree.
        if self.low > 1 + SAME_MACHINE_SPREAD or self.high < 1 / (1 + SAME_MACHINE_SPREAD):
            base = self.base_spread >= self.spread
            return "unsure: the workers of %s differ by %.1f %%" % (
                "the baseline" if base else "this run", 100 * (self.base_spread if base else self.spread))
        return "within noise"


    def per_clock(self, verdict, end):
        """A faster or slower verdict holds per clock too: the interval's nearer end divided by
        the ratio of the headlines' clocks must lie beyond the margin still; where it does not,
        part of the difference is the clocks' and the rest within the margin (compare's
        perClockUnsure)."""
        if not ((self.base_clock or 0) > 0 and (self.clock or 0) > 0):
            return verdict
        per_clock = end / (self.clock / self.base_clock)
        if per_clock > 1 + self.margin if verdict == "faster" else per_clock < 1 / (1 + self.margin):
            return verdict
        low, high = sorted((self.base_clock, self.clock))
        one_unit = (self.base_clock >= 999.5) == (self.clock >= 999.5)
        return "unsure: the clocks differ (%s and %s, %.1f %%); per clock the figures differ by %.1f %%" % (
            clock_text(self.base_clock, not one_unit), clock_text(self.clock), 100 * (high - low) / high,
            100 * abs(per_clock - 1))


def _below(x, low):
    return math.inf if low <= 0 else math.log(x / low) if x > low else 0.0


def _above(x, high):
    return math.log(high / x) if high > x else 0.0


def ratio_interval(base, base_low, base_high, other, other_low, other_high):
    """The 95 % interval of other / base from the two figures' 95 % intervals, as the companion
    command's compare gives it: the relative half-widths (logarithms, each side apart) added in
    quadrature. A lower end at or below 0 makes the ratio's lower end 0 or its upper end infinite."""
    value = other / base
    low = value * math.exp(-math.hypot(_below(other, other_low), _above(base, base_high)))
    high = value * math.exp(math.hypot(_above(other, other_high), _below(base, base_low)))
    return low, high


def ratio(base_test, test, base=None, run=None):
    """The ratio of test's figure to base_test's, or None when either figure is not above 0.
    With the two runs, a verdict is withheld when they were in other machine states. The same
    steps as the companion's compare (its verdictOf): the interval, the margin, then the
    reasons for withholding the verdict, the test's own first."""
    if not (base_test.fps > 0 and test.fps > 0):
        return None
    r = Ratio(test.fps / base_test.fps)
    r.missing = no_interval(base_test, test)
    if not r.missing:
        r.low, r.high = ratio_interval(base_test.fps, base_test.fps_low, base_test.fps_high,
                                       test.fps, test.fps_low, test.fps_high)
    r.base_spread, r.spread = workers_spread(base_test), workers_spread(test)
    r.base_clock, r.clock = base_test.headline_clock_mhz, test.headline_clock_mhz
    # The clocks the two headlines were drawn at (their workers' clocks), then the runs' bests.
    apart = clocks_apart(base_test.headline_clock_mhz, test.headline_clock_mhz)
    r.unsure = (unsure_because(base_test, test) or apart
                or (state_apart(base, run) if base and run else ""))
    return r


def geometric_mean(base, run):
    """The geometric mean of the ratios over the tests both have with figures above 0, and how
    many tests that is; (None, 0) when there is none."""
    by_name = {t.name: t for t in base.tests}
    logs = []
    for t in run.tests:
        if t.name in by_name:
            r = ratio(by_name[t.name], t)
            if r is not None:
                logs.append(math.log(r.value))
    if not logs:
        return None, 0
    return math.exp(sum(logs) / len(logs)), len(logs)


def mean_unsure(verdicts):
    """Why the geometric mean over tests of these verdicts (in the order of the baseline's test
    indices) is unsure, as compare prints it beside its mean: "unsure: disturbed in this run
    (time-sliced) in 7 of 7 tests", each reason once in the order first met, apart by "; "; ""
    when no verdict under it is withheld."""
    counts = {}
    for verdict in verdicts:
        if verdict.startswith("unsure: "):
            reason = verdict[len("unsure: "):]
            counts[reason] = counts.get(reason, 0) + 1
    if not counts:
        return ""
    return "unsure: " + "; ".join("%s in %d of %d tests" % (reason, n, len(verdicts)) for reason, n in counts.items())


def test_names(runs):
    """The names of the tests in any of the runs, in the order of their index."""
    order = {}
    for run in runs:
        for t in run.tests:
            order.setdefault(t.name, t.index)
    return sorted(order, key=lambda name: (order[name], name))


def percentile(sorted_values, p):
    """The value below which a share p of the sorted values lie (nearest rank), as the
    companion command computes its median and 95th percentile."""
    rank = math.ceil(p * len(sorted_values))
    return sorted_values[max(rank, 1) - 1]
