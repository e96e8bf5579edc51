"""Which runs can be compared with the baseline, and how their figures stand to its figures.

A run is compared only with a baseline that drew the same work the same way: the same
profile, mode, frame ranges and data files, a passed checkpoint check and every test
finished. The rules are those of the companion command's compare, which refuses the same
differences; a report names them all rather than the first.
"""

import math
from dataclasses import dataclass

from results import printable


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
    for key, what in (("min_seconds", "--min-seconds"), ("repeat", "--repeat"), ("max_cv", "--max-cv")):
        a, b = base.options.get(key), run.options.get(key)
        if a != b and run is not base:
            found.append("%s differs (%s in the baseline, %s here): the figures are as steady as their intervals show"
                         % (what, _shown(a), _shown(b)))
    noisy = [printable(t.name) for t in run.tests if t.noisy]
    if noisy:
        found.append("noisy (runs varied more than --max-cv): " + ", ".join(noisy))
    return found


@dataclass
class Ratio:
    value: float  # other fps / baseline fps; above 1, the other is faster
    low: float = None  # interval from the two 95 % intervals, when both have 2 runs or more
    high: float = None

    @property
    def verdict(self):
        if self.low is None:
            return "no interval (one run)"
        return "faster" if self.low > 1 else "slower" if self.high < 1 else "within noise"


def ratio(base_test, test):
    """The ratio of test's figure to base_test's, or None when either figure is not above 0."""
    if not (base_test.fps > 0 and test.fps > 0):
        return None
    r = Ratio(test.fps / base_test.fps)
    if len(base_test.runs_fps) >= 2 and len(test.runs_fps) >= 2:
        # An interval of the mean can reach below 0 for widely spread runs; no rate does.
        r.low = max(0.0, test.fps_low) / base_test.fps_high if base_test.fps_high > 0 else math.inf
        r.high = test.fps_high / base_test.fps_low if base_test.fps_low > 0 else math.inf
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
