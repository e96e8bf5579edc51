#!/usr/bin/python3
"""Every link of README.md and docs/*.md leads somewhere: a relative link names a file or folder
of the checkout, and a link to a heading (page.md#heading, or #heading on the same page) names
a heading that page has, by the anchor a Markdown viewer gives it. Every page of docs/ is
linked from the README. Links inside code (indented or fenced blocks, `code spans`) are text.
The check first runs on a small tree of its own with known faults, so that a check that finds
nothing cannot pass.
Usage: docs_links_resolve.py SOURCE_DIR
"""

import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[[^\]]*\]\(([^()\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"`+[^`]*`+")


def prose_lines(path, spans=False):
    """(line number, text) of the lines outside code blocks, code spans blanked unless 'spans'."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if fenced or line.startswith("    ") or line.startswith("\t"):
                continue
            line = line.rstrip("\n")
            yield number, line if spans else CODE_SPAN.sub("", line)


def anchor(heading):
    """The anchor of a heading: lower case, without punctuation, spaces as hyphens."""
    text = CODE_SPAN.sub(lambda m: m.group(0).strip("`"), heading).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """Every anchor of a page (none when it cannot be read); a repeated heading gets -1, -2, ...
    as the viewers number them."""
    seen = {}
    result = set()
    try:
        lines = list(prose_lines(path, spans=True))
    except (OSError, UnicodeDecodeError):
        return result
    for _, line in lines:
        match = HEADING.match(line)
        if not match:
            continue
        name = anchor(match.group(1))
        count = seen.get(name, 0)
        seen[name] = count + 1
        result.add(name if count == 0 else "%s-%d" % (name, count))
    return result


def pages(root):
    docs = os.path.join(root, "docs")
    names = sorted(n for n in os.listdir(docs) if n.endswith(".md")) if os.path.isdir(docs) else []
    return [os.path.join(root, "README.md")] + [os.path.join(docs, n) for n in names]


def faults(root):
    """One line per link that leads nowhere, and per page of docs/ the README does not link."""
    root = os.path.realpath(root)
    found = []
    readme_targets = set()
    for page in pages(root):
        where = os.path.relpath(page, root)
        if not os.path.isfile(page):
            found.append("%s: missing" % where)
            continue
        try:
            lines = list(prose_lines(page))
        except (OSError, UnicodeDecodeError) as e:
            found.append("%s: cannot be read as UTF-8 text: %s" % (where, e))
            continue
        for number, line in lines:
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL: not this checkout's to check
                path, _, fragment = target.partition("#")
                resolved = os.path.realpath(os.path.join(os.path.dirname(page), path)) if path else page
                if os.path.commonpath([root, resolved]) != root:
                    found.append("%s:%d: %s leads out of the checkout" % (where, number, target))
                elif not os.path.exists(resolved):
                    found.append("%s:%d: %s: no such file" % (where, number, target))
                elif fragment and not resolved.endswith(".md"):
                    found.append("%s:%d: %s: a heading of a page that is not Markdown" % (where, number, target))
                elif fragment and fragment not in anchors(resolved):
                    found.append("%s:%d: %s: %s has no such heading" % (where, number, target,
                                                                      os.path.relpath(resolved, root)))
                elif page.endswith("README.md") and os.path.dirname(page) == root:
                    readme_targets.add(resolved)
    for page in pages(root)[1:]:
        if page not in readme_targets:
            found.append("%s: not linked from README.md" % os.path.relpath(page, root))
    return found


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def self_check():
    """The faults of a small tree with six planted ones, beside good links of every kind."""
    with tempfile.TemporaryDirectory() as root:
        write(os.path.join(root, "README.md"),
              "# Top\n\n[a](docs/a.md) [part](docs/a.md#the-second-part) ![folder](docs) [code](`x`)\n"
              "[gone](docs/gone.md) [no heading](docs/a.md#nowhere) `[in code](nothing.md)`\n"
              "    [indented](nothing.md)\n```\n[fenced](nothing.md)\n```\n[web](https://example.org/x)\n")
        write(os.path.join(root, "docs", "a.md"),
              "# A\n\n## The `second` part\n\n## A\n\n[up](../README.md#top) [out](../../elsewhere.md)\n"
              "[here](#a) [again](#a-1) [third](#a-2) [text](../data.txt#x)\n")
        write(os.path.join(root, "docs", "b.md"), "# B, not linked\n")
        write(os.path.join(root, "data.txt"), "x\n")
        got = faults(root)
    want = ["README.md:4: docs/gone.md: no such file",
            "README.md:4: docs/a.md#nowhere: docs/a.md has no such heading",
            "docs/a.md:7: ../../elsewhere.md leads out of the checkout",
            "docs/a.md:8: #a-2: docs/a.md has no such heading",
            "docs/a.md:8: ../data.txt#x: a heading of a page that is not Markdown",
            "docs/b.md: not linked from README.md"]
    if got != want:
        sys.exit("the link check is wrong on its own sample:\n  found:\n    %s\n  expected:\n    %s"
                 % ("\n    ".join(got), "\n    ".join(want)))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: docs_links_resolve.py SOURCE_DIR")
    self_check()
    found = faults(sys.argv[1])
    if found:
        sys.exit("%d fault(s) in the links of README.md and docs/:\n  %s" % (len(found), "\n  ".join(found)))
    print("every link of README.md and docs/*.md resolves")


main()
