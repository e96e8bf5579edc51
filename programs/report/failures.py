"""failures.py: the hosts that gave no results. A tool that gathers results files from many
devices (fleet/bench565.yml) leaves, for each host that failed, a file HOST.failed beside the
results files whose text says why; the report names each one in its warning block.

A record is read as a file of the folder, never through what it leads to: not followed when it
is a symbolic link, not waited on when it is a pipe, at most MAX_BYTES of it; one that cannot
be read so (a link, a folder, a pipe, a device, an unreadable file) is named in the page as an
unreadable failure record, and the report goes on."""

import errno
import json
import os
import stat

from results import ResultsError
from text import printable

SUFFIX = ".failed"
# The fleet's first line where the file is not named after the host's inventory name (which
# may hold what a file name cannot): the name, as a JSON string.
INVENTORY_NAME = b"inventory name: "
# A reason is a line or a few; more than this is cut, and said to be.
MAX_BYTES = 64 << 10

_KINDS = ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISCHR, "a device"),
          (stat.S_ISBLK, "a device"), (stat.S_ISSOCK, "a socket"))


def _kind(mode):
    return next((what for test, what in _KINDS if test(mode)), "not a regular file")


def read_record(path):
    """The first MAX_BYTES + 1 bytes of the regular file at path; OSError with the reason for
    anything else (its strerror says what it is: "a symbolic link, not followed", "a folder")."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as e:
        # What is there, for the message only (a socket cannot be opened at all).
        try:
            mode = os.lstat(path).st_mode
        except OSError:
            raise e
        if stat.S_ISLNK(mode) or e.errno == errno.ELOOP:
            raise OSError(e.errno, "a symbolic link, not followed")
        raise OSError(e.errno, _kind(mode)) if not stat.S_ISREG(mode) else e
    try:
        mode = os.fstat(descriptor).st_mode
        if not stat.S_ISREG(mode):
            raise OSError(0, _kind(mode))
        pieces, size = [], 0
        while size <= MAX_BYTES:
            piece = os.read(descriptor, MAX_BYTES + 1 - size)
            if not piece:
                break
            pieces.append(piece)
            size += len(piece)
        return b"".join(pieces)
    finally:
        os.close(descriptor)


def reason_of(data):
    """The record's text as one line for the page: its lines apart by " / ", every control
    character and byte that is not UTF-8 shown as \\xNN, cut at MAX_BYTES and said so."""
    text = data[:MAX_BYTES].decode("utf-8", errors="surrogateescape")
    lines = [printable(line.strip()) for line in text.splitlines() if line.strip()]
    reason = " / ".join(lines) or "no reason given"
    if len(data) > MAX_BYTES:
        reason += " ... (cut: the record holds more than %d bytes)" % MAX_BYTES
    return reason


def host_of(name, data):
    """The host a record of file name name (without SUFFIX) is of, and the rest of its data:
    the inventory name its first line gives, else the file's name and the whole record."""
    first, newline, rest = data.partition(b"\n")
    if first.startswith(INVENTORY_NAME) and newline:
        try:
            host = json.loads(first[len(INVENTORY_NAME):].decode("utf-8"))
        except ValueError:
            host = None
        if isinstance(host, str) and host:
            return host, rest
    return name, data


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
            host = name[:-len(SUFFIX)]
            try:
                host, data = host_of(host, read_record(path))
                reason = reason_of(data)
            except OSError as e:
                reason = "unreadable failure record: %s" % (e.strerror or e)
            found.append({"host": printable(host), "file": printable(path), "reason": reason})
    return found


def add_to(report, failures):
    """Adds each failed host to the report's warnings, after the files' own."""
    for failure in failures:
        report["warnings"].append({"label": failure["host"], "file": failure["file"], "baseline": False,
                                   "excluded": True, "failed": True, "reasons": [failure["reason"]]})
