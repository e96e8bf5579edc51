#!/usr/bin/env bash
# The report of the fixture files opened in a real browser, headless Chromium: the page renders,
# every chart and the results screen are pictures inside the page that decode, the text shows
# the fixtures' figures and their HTML literally, and the runs that cannot be compared are
# named in the warning block; the other profiles and modes come in groups of their own; in a
# window 1400 pixels wide the summary line and the whole overall chart are on the first
# screen, the page is as wide as the window and no table scrolls sideways; the cells of a run
# edited to another CPU and core count are marked. Chromium starts twice: once for the DOM as
# laid out (with a checking script added to a copy of the page), once for a screenshot of the
# page itself.
# Exit status 77 (skipped) only where no Chromium is installed and not in CI.
# Usage: report_browser.sh REPORT_DIR
set -u
REPORT=$1
FIXTURES=$REPORT/tests/fixtures
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

BROWSER=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$BROWSER" ]; then
    [ -n "${CI:-}" ] && fail "no chromium: scripts/setup.sh test installs it"
    echo "SKIP: no chromium installed (scripts/setup.sh test installs it)"
    exit 77
fi

# The fixtures and one run edited to another CPU and core count, whose cells must be marked.
cp -r "$FIXTURES" "$WORK/fixtures"
python3 - "$WORK/fixtures" <<'PY'
import json, os, sys
doc = json.load(open(os.path.join(sys.argv[1], "handheld-busy.json")))
doc["machine"].update(cpu="Other CPU", cores=4)
doc["label"] = "edited-pc"
json.dump(doc, open(os.path.join(sys.argv[1], "handheld-edited.json"), "w"))
PY
/usr/bin/python3 "$REPORT/report.py" "$WORK/fixtures" --baseline handheld-quiet.json -o "$WORK/report.html" \
    >"$WORK/out" 2>&1 || fail "report.py: $(cat "$WORK/out")"

# The copy records, once the page has loaded, each picture's state and the text as laid out.
python3 - "$WORK/report.html" "$WORK/check.html" <<'PY'
import sys
page = open(sys.argv[1], encoding="utf-8").read()
script = """<script>
window.addEventListener("load", function () {
  var out = document.createElement("pre");
  out.id = "check";
  out.setAttribute("data-images", JSON.stringify(Array.from(document.images).map(function (i) {
    return [i.complete, i.naturalWidth, i.naturalHeight, i.src.slice(0, 21), i.getBoundingClientRect().width];
  })));
  // The layout in the window: where the overall chart ends, how wide the page is, the tables
  // that would scroll sideways, and the marked cells of each table by its heading.
  var chart = document.querySelector('img[alt="geometric mean of the ratios"]').getBoundingClientRect();
  var marked = {};
  Array.from(document.querySelector("section.group").querySelectorAll("h2")).forEach(function (h) {
    var next = h.nextElementSibling;
    while (next && !next.matches("div.table") && !next.querySelector("div.table")) next = next.nextElementSibling;
    if (!next) return;
    if (!next.matches("div.table")) next = next.querySelector("div.table");
    marked[h.textContent] = Array.from(next.querySelectorAll("tr")).map(function (tr) {
      return [tr.cells[0].textContent, Array.from(tr.cells).filter(function (c) {
        return c.classList.contains("differs"); }).map(function (c) { return c.cellIndex; })];
    });
  });
  out.setAttribute("data-layout", JSON.stringify({
    chartTop: chart.top + window.scrollY, chartBottom: chart.bottom + window.scrollY,
    windowWidth: window.innerWidth, windowHeight: window.innerHeight,
    bodyWidth: document.body.getBoundingClientRect().width,
    overflowing: Array.from(document.querySelectorAll("div.table")).filter(function (d) {
      return d.scrollWidth > d.clientWidth + 1; }).map(function (d) {
      return d.textContent.slice(0, 80) + " " + d.scrollWidth + " > " + d.clientWidth; }),
    marked: marked}));
  out.textContent = document.body.innerText;
  document.body.appendChild(out);
});
</script></body>"""
assert page.count("</body>") == 1
open(sys.argv[2], "w", encoding="utf-8").write(page.replace("</body>", script))
PY

flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --hide-scrollbars
       --user-data-dir="$WORK/profile")
timeout 120 "$BROWSER" "${flags[@]}" --window-size=1400,900 --dump-dom "file://$WORK/check.html" >"$WORK/dom.html" 2>"$WORK/chromium.log" ||
    fail "chromium --dump-dom: $(tail -5 "$WORK/chromium.log")"
timeout 120 "$BROWSER" "${flags[@]}" --window-size=1200,6000 --screenshot="$WORK/shot.png" \
    "file://$WORK/report.html" >>"$WORK/chromium.log" 2>&1 || fail "chromium --screenshot: $(tail -5 "$WORK/chromium.log")"

/usr/bin/python3 - "$FIXTURES" "$WORK/dom.html" "$WORK/shot.png" <<'PY' || fail "the page as the browser shows it"
import html.parser, json, math, os, sys
from PIL import Image
fixtures, dom_path, shot_path = sys.argv[1:]

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.scripts, self.images, self.check, self.in_check, self.text = 0, None, "", False, []
        self.layout = None
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self.scripts += 1
        if tag == "pre" and attrs.get("id") == "check":
            self.images, self.in_check = json.loads(attrs["data-images"]), True
            self.layout = json.loads(attrs["data-layout"])
    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_check = False
    def handle_data(self, data):
        if self.in_check:
            self.text.append(data)

dom = Page()
dom.feed(open(dom_path, encoding="utf-8").read())
assert dom.images is not None, "the checking script did not run: the page did not load"
text = "".join(dom.text)
assert dom.scripts == 1, "%d script elements: text from a file became markup" % dom.scripts
# 1 overall chart, 7 charts of frames per second, 7 of frame times, 1 results screen; the
# groups of one device show tables.
assert len(dom.images) == 16, dom.images
for complete, width, height, src, shown in dom.images:
    assert complete and width > 100 and height > 50 and shown > 100, (complete, width, height, shown)
    assert src == "data:image/png;base64", src
print("pictures: %d decoded, inside the page" % len(dom.images))

def load(name):
    return json.load(open(os.path.join(fixtures, name)))
base = {t["name"]: t["fps"] for t in load("handheld-quiet.json")["tests"]}
for name in ("handheld-quiet.json", "handheld-busy.json", "handheld-html.json"):
    doc = load(name)
    logs = []
    for t in doc["tests"]:
        figure = "%.1f" % t["fps"]
        assert figure in text, (name, t["name"], figure)
        assert "%.3f" % (t["fps"] / base[t["name"]]) in text, (name, t["name"])
        logs.append(math.log(t["fps"] / base[t["name"]]))
    assert "%.3f" % math.exp(sum(logs) / len(logs)) in text, (name, "geometric mean")
print("figures: every compared test's frames per second, ratio and geometric mean shown")
assert '<script>alert("x")</script> & <b>"bold"</b>' in text, "the HTML label is not shown as text"
start, end = text.index("Not compared fairly"), text.index("Frames per second, test by test")
warnings = text[start:end]
for line in ("short-pc", "--frames (20 in the baseline, 10 here)", "stopped-pc", "the run was interrupted",
             "altered-pc", "its checkpoint pictures differed (5)"):
    assert line in warnings, line
for compared in ("busy-pc", "alert", "edited-pc", "window-pc", "desktop.json", "handheld-format1"):
    assert compared not in warnings, compared
print("warnings: the three runs of the group not comparable named with their differences")
# The other profiles and modes in groups of their own, after the baseline's.
groups = [text.index(t) for t in ("handheld profile, headless\n", "desktop profile, headless\n",
                                  "handheld profile, mode not recorded\n", "handheld profile, window\n")]
assert groups == sorted(groups) and groups[0] < start, groups
print("groups: the baseline's first, then each other profile and mode")

layout = dom.layout
# The first screen answers which device is faster, by how much: the summary line, then the
# overall chart, whole, above the window's bottom edge; the warnings come after it.
assert layout["windowHeight"] >= 700 and layout["chartBottom"] <= layout["windowHeight"], layout
summary = text.index("4 devices, baseline quiet-pc (handheld-quiet.json); ")
assert summary < text.index("Not compared fairly"), "the summary is not first"
assert "the baseline is the fastest; slowest busy-pc, " in text[summary:summary + 200], text[summary:summary + 200]
# The page takes the window's width (less its margins), and no table scrolls sideways.
assert layout["bodyWidth"] >= layout["windowWidth"] - 100 and not layout["overflowing"], layout
print("layout: the overall chart ends at %d px of %d; the page %d px wide in a window of %d"
      % (layout["chartBottom"], layout["windowHeight"], layout["bodyWidth"], layout["windowWidth"]))
# Every differing cell marked: the edited run's CPU and cores in the devices table, nothing of
# the runs of the same machine; in the builds table none (the same build).
devices = dict((row[0], row[1]) for row in layout["marked"]["Devices"][1:])
assert devices["edited-pc"] == [1, 2], devices
assert all(not cells for label, cells in devices.items() if label != "edited-pc"), devices
assert all(not cells for _, cells in layout["marked"]["Builds"][1:]), layout["marked"]["Builds"]
conditions = dict((row[0], row[1]) for row in layout["marked"]["Run conditions"][1:])
assert conditions["short-pc"], conditions
print("marks: the edited run's CPU and cores, the short run's conditions")

shot = Image.open(shot_path).convert("RGB")
assert shot.size == (1200, 6000), shot.size
counts = {"baseline": 0, "other": 0}
for r, g, b in shot.getdata():
    if abs(r - 0xd9) + abs(g - 0x82) + abs(b - 0x2b) < 30:
        counts["baseline"] += 1
    elif abs(r - 0x3a) + abs(g - 0x6e) + abs(b - 0xa5) < 30:
        counts["other"] += 1
assert counts["baseline"] > 5000 and counts["other"] > 5000, counts
print("screenshot: the bars drawn (%d baseline, %d other pixels)" % (counts["baseline"], counts["other"]))
PY
echo "report in the browser: ok"
