#!/usr/bin/python3
"""Compares measured tables of figures with the ones a page of the docs shows.

    compare_figures.py PAGE.md MEASURED.md...

Each MEASURED file holds a Markdown table as benchmarks/instructions.sh or
benchmarks/guest_instructions.sh prints it. The page must show a table with the same header
row; every row of the measured table must be there (by its first cell), and every number of
it must agree with the page's within 2 % (or half a unit of the page's last decimal, for
figures as small as 0.00). Prints one line per figure that does not, and the command that
made the table; exit status 0 when all agree, 1 when any does not (or a table or row is
missing), 2 for wrong usage or a file that cannot be read.
"""
import sys

TOLERANCE = 0.02


def tables(text):
    """The Markdown tables of a text: {header row: [rows]}, each row a list of its cells."""
    found = {}
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        if line.startswith("|") and i + 1 < len(lines) and lines[i + 1].strip().startswith("|---"):
            header = tuple(cells(line))
            rows = []
            i += 2
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(cells(lines[i].strip()))
                i += 1
            found[header] = rows
        else:
            i += 1
    return found


def cells(line):
    return [c.strip() for c in line.strip("|").split("|")]


def number(text):
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


def agree(shown, measured):
    """Whether the figure the page shows agrees with the measured one."""
    if shown == measured:
        return True
    a, b = number(shown), number(measured)
    if a is None or b is None:
        return False
    decimals = len(shown.split(".")[1]) if "." in shown else 0
    return abs(a - b) <= max(TOLERANCE * max(abs(a), abs(b)), 0.5 * 10 ** -decimals)


def compare(page_name, page, measured_name, measured):
    """The lines that say where the page and one measured table differ."""
    faults = []
    mine = tables(measured)
    if len(mine) != 1:
        return ["%s: holds %d tables, not one" % (measured_name, len(mine))]
    (header, rows), = mine.items()
    shown = tables(page).get(header)
    if shown is None:
        return ["%s: no table with the columns %s" % (page_name, " | ".join(header))]
    by_name = {row[0]: row for row in shown}
    for row in rows:
        other = by_name.get(row[0])
        if other is None:
            faults.append("%s: no row '%s' in the table of %s" % (page_name, row[0], " | ".join(header)))
            continue
        if len(other) != len(row):
            faults.append("%s: the row '%s' has %d cells, the measured one %d" % (page_name, row[0], len(other), len(row)))
            continue
        for column, a, b in zip(header[1:], other[1:], row[1:]):
            if not agree(a, b):
                how = ""
                if number(a) is not None and number(b) is not None and number(a) != 0:
                    how = " (%+.1f %%)" % (100 * (number(b) / number(a) - 1))
                faults.append("%s: %s, %s: the page says %s, measured %s%s" % (page_name, row[0], column, a or "nothing",
                                                                              b or "nothing", how))
    return faults


def main(argv):
    if len(argv) < 3:
        print("usage: compare_figures.py PAGE.md MEASURED.md...", file=sys.stderr)
        return 2
    try:
        page = open(argv[1], encoding="utf-8").read()
        measured = [(name, open(name, encoding="utf-8").read()) for name in argv[2:]]
    except (OSError, UnicodeDecodeError) as e:
        print("compare_figures: %s" % e, file=sys.stderr)
        return 2
    faults = []
    for name, text in measured:
        faults += compare(argv[1], page, name, text)
    for fault in faults:
        print(fault)
    if faults:
        print("compare_figures: %d differences from %s (figures beyond %d %%): measure them again and write them there"
              % (len(faults), argv[1], round(TOLERANCE * 100)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
