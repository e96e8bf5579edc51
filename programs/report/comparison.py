"""Which runs can be compared with the baseline, and how their figures stand to its figures.

A run is compared only with a baseline that drew the same work the same way: the same
profile, mode, frame ranges and data files, a passed checkpoint check and every test
finished. The rules are those of the companion command's compare, which refuses the same
differences; a report names them all rather than the first.
"""

import math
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
    return found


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
    apart = state_apart(base, run)
    if apart:
        found.append(apart + ", no verdicts")
    return found


# Two runs of one build on a quiet machine differ by up to this share: no smaller difference is
# called faster or slower, nor one within the spread between either run's workers (a machine
# whose state changed during the run). Calibration loops this much apart: another state.
SAME_MACHINE_SPREAD = 0.03
SENTINEL_APART = 1.10


def workers_spread(test):
    """(highest - lowest) / lowest of the workers that counted for the test; 0 when unknown."""
    used = [f for f, u in zip(test.workers_fps, test.workers_used) if u and f > 0]
    return max(used) / min(used) - 1 if used else 0.0


def state_apart(base, run):
    """A phrase when the two runs' calibration loops say the machine was in another state, else ""."""
    a, b = base.sentinel_best_ms, run.sentinel_best_ms
    if not a or not b or base.cpu != run.cpu or max(a, b) <= SENTINEL_APART * min(a, b):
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


@dataclass
class Ratio:
    value: float  # other fps / baseline fps; above 1, the other is faster
    low: float = None  # interval from the two 95 % intervals, when both have 2 runs or more
    high: float = None
    unsure: str = ""  # why no verdict is given, as unsure_because and state_apart say
    margin: float = 0.03  # no difference within this share is a verdict: SAME_MACHINE_SPREAD or more

    @property
    def verdict(self):
        if self.unsure:
            return "unsure: " + self.unsure
        if self.low is None:
            return "no interval (one run)"
        if self.low > 1 + self.margin:
            return "faster"
        return "slower" if self.high < 1 / (1 + self.margin) else "within noise"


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
    With the two runs, a verdict is withheld when they were in other machine states."""
    if not (base_test.fps > 0 and test.fps > 0):
        return None
    r = Ratio(test.fps / base_test.fps)
    r.margin = max(SAME_MACHINE_SPREAD, workers_spread(base_test), workers_spread(test))
    r.unsure = unsure_because(base_test, test) or (state_apart(base, run) if base and run else "")
    if len(base_test.runs_fps) >= 2 and len(test.runs_fps) >= 2:
        r.low, r.high = ratio_interval(base_test.fps, base_test.fps_low, base_test.fps_high,
                                       test.fps, test.fps_low, test.fps_high)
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
