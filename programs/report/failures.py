"""failures.py: the hosts that gave no results. A tool that gathers results files from many
devices (fleet/bench565.yml) leaves, for each host that failed, a file HOST.failed beside the
results files whose text says why; the report names each one in its warning block."""

import os

from results import ResultsError, read_limited
from text import printable

SUFFIX = ".failed"
# A reason is a line or a few; more than this is cut.
MAX_BYTES = 4096


def read_failures(arguments):
    """The .failed files in the folders named (files named are results files): a list of
    {"host", "file", "reason"}, sorted by file name within each folder."""
    found = []
    for argument in arguments:
        if not os.path.isdir(argument):
            continue
        try:
            names = sorted(n for n in os.listdir(argument) if n.endswith(SUFFIX) and len(n) > len(SUFFIX))
        except OSError as e:
            raise ResultsError("%s: cannot read the folder: %s" % (printable(argument), e.strerror or e))
        for name in names:
            path = os.path.join(argument, name)
            try:
                data = read_limited(path)  # a FIFO or a device there is not waited on
            except OSError as e:
                raise ResultsError("%s: cannot read the file: %s" % (printable(path), e.strerror or e))
            text = data[:MAX_BYTES].decode("utf-8", errors="replace").strip()
            if len(data) > MAX_BYTES:
                text += " ..."
            lines = [printable(line.strip()) for line in text.splitlines() if line.strip()]
            found.append({"host": printable(name[:-len(SUFFIX)]), "file": path,
                          "reason": " / ".join(lines) or "no reason given"})
    return found


def add_to(report, failures):
    """Adds each failed host to the report's warnings, after the files' own."""
    for failure in failures:
        report["warnings"].append({"label": failure["host"], "file": failure["file"], "baseline": False,
                                   "excluded": True, "failed": True, "reasons": [failure["reason"]]})
