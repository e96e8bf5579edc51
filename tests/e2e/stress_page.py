#!/usr/bin/python3
"""The report's stress plots as headless Chromium lays them out in a window: for each device's
plot its place on the page and, for each point it plots, its loop, value and centre, as JSON on
standard output. Exit status 77 where no Chromium is installed (and not in CI).
Usage: stress_page.py REPORT.html [WIDTH HEIGHT]
"""

import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT = """<script>
window.addEventListener("load", function () {
  var out = document.createElement("pre");
  out.id = "stress-check";
  out.textContent = JSON.stringify({
    window: [window.innerWidth, window.innerHeight],
    devices: Array.from(document.querySelectorAll("figure.stress-device")).map(function (f) {
      var box = f.getBoundingClientRect();
      return {
        label: f.querySelector("h3").textContent,
        box: [box.left + window.scrollX, box.top + window.scrollY, box.right + window.scrollX,
              box.bottom + window.scrollY],
        strips: Array.from(f.querySelectorAll("rect.frame")).map(function (r) {
          var b = r.getBoundingClientRect(); return [b.top + window.scrollY, b.bottom + window.scrollY]; }),
        points: Array.from(f.querySelectorAll("circle")).map(function (c) {
          var b = c.getBoundingClientRect();
          return {kind: c.getAttribute("class"), loop: +c.dataset.loop, value: +c.dataset.value,
                  x: (b.left + b.right) / 2 + window.scrollX, y: (b.top + b.bottom) / 2 + window.scrollY};
        }),
        verdict: f.querySelector("p").textContent};
    }),
    stability: Array.from(document.querySelectorAll("table.stability tr")).slice(1).map(function (tr) {
      return Array.from(tr.cells).map(function (c) { return c.textContent; }); })
  });
  document.body.appendChild(out);
});
</script></body>"""


class Found(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside, self.text = False, []

    def handle_starttag(self, tag, attrs):
        self.inside = self.inside or (tag == "pre" and dict(attrs).get("id") == "stress-check")

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text.append(data)


def main(page, width=1400, height=900):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        if os.environ.get("CI"):
            sys.exit("no chromium: scripts/setup.sh test installs it")
        print("SKIP: no chromium installed")
        sys.exit(77)
    work = tempfile.mkdtemp()
    try:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        assert text.count("</body>") == 1
        check = os.path.join(work, "check.html")
        with open(check, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", SCRIPT))
        dom = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--disable-extensions", "--hide-scrollbars", "--user-data-dir=" + os.path.join(work, "p"),
                              "--window-size=%d,%d" % (width, height), "--dump-dom", "file://" + check],
                             capture_output=True, text=True, timeout=120)
        if dom.returncode != 0:
            sys.exit("chromium --dump-dom: " + dom.stderr[-500:])
        found = Found()
        found.feed(dom.stdout)
        if not found.text:
            sys.exit("the checking script did not run: the page did not load")
        print("".join(found.text))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], *[int(a) for a in sys.argv[2:4]])
