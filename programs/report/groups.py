"""The report's groups: the runs of one profile and mode, each group compared with a baseline
of its own; and the default baseline when none is asked for."""

from collections import Counter


def group_key(run):
    return (run.profile, run.mode or "")


def group_title(key):
    profile, mode = key
    return "%s profile, %s" % (profile, mode or "mode not recorded")


def _sound(run):
    """A run fit to be a baseline: finished, and its pictures checked and right."""
    return run.complete and run.verification != "failed"


def default_baseline(runs, named):
    """The baseline when none is asked for: the run of the first file named on the command
    line (not in a folder) when there is one; else the first sound run (complete, pictures
    not known to differ) of the profile and mode most runs share, or of the group's runs when
    none is sound. Returns (run, why) with why a phrase for the page."""
    for run in runs:
        if run.path in named:
            return run, "the first file named"
    counts = Counter(group_key(r) for r in runs)
    # The most common group; among equals, the one whose first run comes first.
    key = max(counts, key=lambda k: (counts[k], -min(i for i, r in enumerate(runs) if group_key(r) == k)))
    members = [r for r in runs if group_key(r) == key]
    sound = [r for r in members if _sound(r)]
    if len(sound) == 1:
        return sound[0], "the only complete run of the %s most runs share" % group_title(key)
    if sound:
        return sound[0], "the first complete run of the %s most runs share" % group_title(key)
    return members[0], "the first run of the %s most runs share" % group_title(key)


def partition(runs, baseline, named):
    """The groups as (key, baseline, runs): the baseline's group first, then the others in the
    order of their first run; each other group's baseline chosen as default_baseline does
    within it."""
    keys = []
    for run in runs:
        if group_key(run) not in keys:
            keys.append(group_key(run))
    main = group_key(baseline)
    keys.remove(main)
    groups = [(main, baseline, [r for r in runs if group_key(r) == main])]
    for key in keys:
        members = [r for r in runs if group_key(r) == key]
        groups.append((key, default_baseline(members, named)[0], members))
    return groups
