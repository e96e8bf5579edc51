#!/usr/bin/python3
"""Every test CTest runs in a build has a TIMEOUT of its own, so that a hang fails the test
instead of holding the run: as `ctest --show-only=json-v1` lists them.
Usage: every_test_has_a_timeout.py BUILD_DIR
"""

import json
import subprocess
import sys

listing = subprocess.run(["ctest", "--test-dir", sys.argv[1], "--show-only=json-v1"], capture_output=True,
                         text=True, timeout=600)
if listing.returncode != 0:
    sys.exit("ctest could not list the tests: " + listing.stderr)
tests = json.loads(listing.stdout)["tests"]
missing = []
for test in tests:
    timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    if not timeouts or not float(timeouts[0]) > 0:
        missing.append(test["name"])
if not tests:
    sys.exit("no tests listed in " + sys.argv[1])
if missing:
    sys.exit("%d of %d tests have no TIMEOUT: %s" % (len(missing), len(tests), ", ".join(missing)))
print("all %d tests have a TIMEOUT" % len(tests))
