#!/usr/bin/env bash
# The companion command's progress on a terminal (a pseudo-terminal): one line for the whole
# run, rewritten in place while each pass draws (pass k of N, the test, the time left for the
# run) and when it ends (its figure), cleared before the table: no line of its own for any pass.
# With --verbose, each pass's final line is left as a line of its own, and nothing else is.
# Usage: benchcli_progress.sh BENCHCLI DATA_DIR
set -u
CLI=$1
DATA=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
timeout -k 5 240 python3 - "$CLI" "$DATA" <<'PY'
import os, pty, re, sys
cli, data = sys.argv[1:]
name = os.path.basename(cli)


def run(*extra):
    """The bytes the run writes to its terminal, as text."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(cli, [cli, "run", "--data", data, "--tests", "0,plasma", "--frames", "20", "--workers", "3",
                       "--min-seconds", "0.5"] + list(extra))
    out = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, out
    return out.decode()


def in_place(text):
    """The line in place, each time it was written while a pass drew: (pass, test, seconds left)."""
    found = re.findall(re.escape(name) + r": pass (\d) of 6: (\d) [A-Za-z ]+, about (\d+) s left\x1b\[K", text)
    # Rewritten while a pass draws (half a second each, redrawn every 0.2 s), for every pass.
    assert len(found) >= 6 * 2, found
    assert {k for k, _, _ in found} == {"1", "2", "3", "4", "5", "6"}, found
    assert [t for k, t, _ in found] == ["0" if int(k) % 2 else "1" for k, _, _ in found], found
    # The time left counts down: at most the six passes' worth at the start, none at the end.
    assert int(found[0][2]) >= 2 and int(found[-1][2]) <= 1, found
    return found


def shown(text):
    """Each line ended, as the terminal shows it: what follows its last carriage return."""
    return [line.split("\r")[-1].replace("\x1b[K", "") for line in text.split("\r\n")]


def before_table(lines):
    table = lines.index(next(s for s in lines if s.startswith(name + ": profile ")))
    # Warnings of noisy or unsettled tests, which a busy machine can cause, may come before it.
    return [s for s in lines[:table] if not s.startswith(name + ": warning: ")]


# By default: no line of its own for a pass; the line in place, then cleared before the table.
text = run()
moves = in_place(text)
lines = shown(text)
assert before_table(lines) == [], lines
assert not [s for s in lines if re.match(re.escape(name) + r": pass ", s)], lines
# Each pass's figure shown in place once it ends, the line then cleared.
ended = re.findall(re.escape(name) + r": pass (\d) of 6: (\d) [A-Za-z ]+: \d+\.\d fps(?:, about \d+ s left)?(\r\n)?", text)
assert [k for k, _, _ in ended] == ["1", "2", "3", "4", "5", "6"] and not any(n for _, _, n in ended), ended
table_at = text.index(name + ": profile ")
assert text[:table_at].rstrip("\r\n").endswith("\r\x1b[K") or "\r\x1b[K" + name + ": warning: " in text[:table_at], \
    repr(text[table_at - 80:table_at])
print("progress on a terminal: one line rewritten %d times, no line per pass, then the table" % len(moves))

# --verbose: each pass's final line left, in order, and nothing else before the table.
text = run("--verbose")
moves = in_place(text)
lines = shown(text)
passes = [s for s in lines if re.match(re.escape(name) + r": pass \d of 6: ", s)]
expected = ["%s: pass %d of 6: %s: " % (name, k, "0 Blitting Test" if k % 2 else "1 Plasma") for k in range(1, 7)]
assert [p[:len(e)] for p, e in zip(passes, expected)] == expected and len(passes) == 6, lines
for p in passes[:-1]:
    assert re.search(r": \d+\.\d fps, about \d+ s left$", p), p
assert re.search(r": \d+\.\d fps$", passes[-1]), passes[-1]
assert before_table(lines) == passes, lines
print("progress with --verbose: %d passes, %d lines in place, then the table" % (len(passes), len(moves)))

# Not a terminal: a line per pass, as scripts read it, with or without --verbose.
import subprocess
for extra in ([], ["--verbose"]):
    done = subprocess.run([cli, "run", "--data", data, "--tests", "0", "--frames", "5", "--workers", "2",
                           "--min-seconds", "0"] + extra, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = [s for s in done.stderr.splitlines() if not s.startswith(name + ": warning: ")]
    assert [s.split(":")[1] for s in lines] == [" pass 1 of 2", " pass 2 of 2"], done.stderr
    assert "\r" not in done.stderr and "\x1b" not in done.stderr, repr(done.stderr)
print("progress to a pipe: a line per pass")
PY
