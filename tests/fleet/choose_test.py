"""The fleet playbook's choice of package, with the host's facts overridden: its architecture
(ansible_architecture), whether it has dpkg and whether the user may install, against folders
of stand-in packages. Runs only the choosing tasks (--tags choose) on this machine over a local
connection; nothing is installed. Usage: /usr/bin/python3 choose_test.py SOURCE_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = sys.argv[1]
DEBS = ["bench565_1.0+git7.0a1b2c3d_%s.deb" % a for a in ("amd64", "arm64", "armhf")]
TARBALLS = ["bench565-%s.tar.gz" % a for a in ("x86_64", "aarch64", "armhf")]
FOLDERS = {"all": DEBS + TARBALLS, "tarballs": TARBALLS, "none": [],
           "two-debs": DEBS + TARBALLS + ["bench565_1.0+git6.ffffffff_amd64.deb"]}

# folder, overridden variables, what the playbook shows or the message it fails with.
CASES = [
    ("all", {"ansible_architecture": "x86_64"}, "deb bench565_1.0+git7.0a1b2c3d_amd64.deb"),
    ("all", {"ansible_architecture": "aarch64"}, "deb bench565_1.0+git7.0a1b2c3d_arm64.deb"),
    ("all", {"ansible_architecture": "armv7l"}, "deb bench565_1.0+git7.0a1b2c3d_armhf.deb"),
    ("all", {"ansible_architecture": "x86_64", "bench565_may_install": False}, "tarball bench565-x86_64.tar.gz"),
    ("all", {"ansible_architecture": "aarch64", "bench565_has_dpkg": False}, "tarball bench565-aarch64.tar.gz"),
    ("all", {"ansible_architecture": "armv7l", "bench565_may_install": False}, "tarball bench565-armhf.tar.gz"),
    ("all", {"ansible_architecture": "armv8l", "bench565_has_dpkg": False}, "tarball bench565-armhf.tar.gz"),
    # A 32-bit userland on a 64-bit core: its Debian package is armhf, like its tarball.
    ("all", {"ansible_architecture": "armv8l"}, "deb bench565_1.0+git7.0a1b2c3d_armhf.deb"),
    ("all", {"ansible_architecture": "aarch64", "bench565_architecture": "armv7l", "bench565_may_install": False},
     "tarball bench565-armhf.tar.gz"),
    ("all", {"ansible_architecture": "armv7l", "bench565_install": "tarball"}, "tarball bench565-armhf.tar.gz"),
    ("all", {"ansible_architecture": "aarch64", "bench565_install": "deb", "bench565_may_install": False},
     "deb bench565_1.0+git7.0a1b2c3d_arm64.deb"),
    ("tarballs", {"ansible_architecture": "x86_64"}, "tarball bench565-x86_64.tar.gz"),
    ("none", {"ansible_architecture": "aarch64", "bench565_may_install": False},
     "FAILED no package for aarch64 in {dir}: bench565-aarch64.tar.gz (scripts/cross-build.sh aarch64)"),
    ("tarballs", {"ansible_architecture": "armv7l", "bench565_install": "deb"},
     "FAILED no package for armv7l in {dir}: bench565_VERSION_armhf.deb (scripts/package.sh armhf)"),
    ("all", {"ansible_architecture": "mips64"},
     "FAILED no package for the architecture mips64 (packages are made for x86_64, aarch64 and armv7l)"),
    ("all", {"ansible_architecture": "x86_64", "bench565_install": "sideways"},
     "FAILED bench565_install: sideways: auto, deb or tarball"),
    ("two-debs", {"ansible_architecture": "x86_64"},
     "FAILED several Debian packages for amd64 in {dir}: bench565_1.0+git6.ffffffff_amd64.deb, "
     "bench565_1.0+git7.0a1b2c3d_amd64.deb; keep one"),
]


def outcome(output):
    """What the run showed for the one host: the package chosen (the one result shown with its
    message), or FAILED and the message of the task that failed."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("fatal: [here]: FAILED! => "):
            return "FAILED " + json.loads(line.split(" => ", 1)[1])["msg"]
        if line == "ok: [here] => {":
            end = lines.index("}", i)
            return json.loads("{" + "".join(lines[i + 1:end]) + "}")["msg"]
    return "nothing shown"


def main():
    work = tempfile.mkdtemp()
    try:
        for folder, names in FOLDERS.items():
            os.makedirs(os.path.join(work, folder))
            for name in names:
                open(os.path.join(work, folder, name), "w").close()
        with open(os.path.join(work, "inventory.ini"), "w") as f:
            f.write("here ansible_connection=local ansible_python_interpreter=/usr/bin/python3\n")
        open(os.path.join(work, "ansible.cfg"), "w").close()
        env = dict(os.environ, HOME=work, ANSIBLE_CONFIG=os.path.join(work, "ansible.cfg"),
                   ANSIBLE_HOME=os.path.join(work, ".ansible"), ANSIBLE_LOCAL_TEMP=os.path.join(work, "tmp"),
                   ANSIBLE_STDOUT_CALLBACK="default", ANSIBLE_NOCOLOR="1", ANSIBLE_FORCE_COLOR="0")
        failures = 0
        for folder, overrides, expected in CASES:
            packages = os.path.join(work, folder)
            extra = dict(overrides, bench565_packages=packages, bench565_results=os.path.join(work, "results"))
            run = subprocess.run(["ansible-playbook", "-i", os.path.join(work, "inventory.ini"),
                                  os.path.join(SOURCE, "fleet", "bench565.yml"), "--tags", "choose",
                                  "-e", json.dumps(extra)], env=env, capture_output=True, text=True, timeout=120,
                                 # Not the test's own standard input: another test may have made
                                 # that shared file non-blocking, which Ansible refuses.
                                 stdin=subprocess.DEVNULL)
            try:
                got = outcome(run.stdout)
            except (ValueError, KeyError, IndexError) as e:
                got = "unreadable output (%s): %s %s" % (e, run.stdout[-2000:], run.stderr[-2000:])
            want = expected.format(dir=packages)
            good = got == want and run.returncode == (2 if want.startswith("FAILED") else 0)
            print("%s %s %s -> %s (status %d)" % ("ok  " if good else "FAIL", folder, overrides, got, run.returncode))
            if not good:
                print("     expected: %s" % want)
                # What ansible said, where its output held no outcome: the reason is there.
                if got == "nothing shown":
                    print("     output: %s\n     errors: %s" % (run.stdout[-2000:], run.stderr[-2000:]))
                failures += 1
        if os.path.exists(os.path.join(work, "results")):
            print("FAIL: choosing touched the results folder")
            failures += 1
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
