#!/usr/bin/env bash
# The companion command's progress on a terminal (a pseudo-terminal): while a pass draws, one
# line rewritten in place (pass k of N, the test, the time left for the run); when it ends, one
# final line; nothing else is written on a line of its own. Then the table.
# Usage: benchcli_progress.sh BENCHCLI DATA_DIR
set -u
CLI=$1
DATA=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
timeout -k 5 120 python3 - "$CLI" "$DATA" <<'PY'
import os, pty, re, sys
cli, data = sys.argv[1:]
name = os.path.basename(cli)
pid, fd = pty.fork()
if pid == 0:
    os.execv(cli, [cli, "run", "--data", data, "--tests", "0,plasma", "--frames", "20", "--workers", "3",
                   "--max-workers", "3", "--min-seconds", "0.5"])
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
text = out.decode()
lines = text.split("\r\n")
# Each finished line, as the terminal shows it: what follows the last carriage return.
shown = [line.split("\r")[-1].replace("\x1b[K", "") for line in lines]
passes = [s for s in shown if re.match(re.escape(name) + r": pass \d of 6: ", s)]
expected = ["%s: pass %d of 6: %s: " % (name, k, "0 Blitting Test" if k % 2 else "1 Plasma") for k in range(1, 7)]
assert [p[:len(e)] for p, e in zip(passes, expected)] == expected and len(passes) == 6, shown
for p in passes[:-1]:
    assert re.search(r": \d+\.\d fps, about \d+ s left$", p), p
assert re.search(r": \d+\.\d fps$", passes[-1]), passes[-1]
# Nothing but the passes (and warnings of noisy tests, which a busy machine can cause) before
# the table.
table = shown.index(next(s for s in shown if s.startswith(name + ": profile ")))
assert [s for s in shown[:table] if not s.startswith(name + ": warning: ")] == passes, shown[:table]
# The line in place, rewritten while a pass draws (half a second each, redrawn every 0.2 s).
in_place = re.findall(re.escape(name) + r": pass (\d) of 6: (\d) [A-Za-z ]+, about (\d+) s left\x1b\[K", text)
assert len(in_place) >= 6 * 2, in_place
assert {k for k, _, _ in in_place} == {"1", "2", "3", "4", "5", "6"}, in_place
# The time left counts down: at most the six passes' worth at the start, none at the end.
assert int(in_place[0][2]) >= 2 and int(in_place[-1][2]) <= 1, in_place
print("progress on a terminal: %d passes, %d lines in place, then the table" % (len(passes), len(in_place)))
PY
