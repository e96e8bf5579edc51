#!/usr/bin/env bash
# The fleet playbook over hosts of each architecture the project ships: amd64, arm64 and armhf,
# each a network namespace of its own with its own address and sshd, whose sessions run in a
# minimal Debian system of that architecture (tests/fleet/host_roots.sh: debootstrap, the ARM
# ones under qemu-user-static through binfmt_misc) with a user "fleet" who may use sudo and a
# user "plain" who may not. First the three Debian packages of DIST_DIR: each host's facts
# read for real, its own package installed with apt as "fleet" through sudo (its dependencies
# already in the root: the hosts reach no archive), verify and a short run of each profile on
# the device, the files fetched and one report per profile over the three architectures; and
# "plain" on the armhf host, who may not install, gets the tarball unpacked into the home.
# Then a table of hosts that fail, each with the one line the playbook gives as its reason: one
# unreachable, one whose data file was changed, one whose run is stopped by a signal, one whose
# run fails. Traffic goes only to the test's own namespaces.
# Usage: arch_hosts_test.sh SOURCE_DIR DIST_DIR (DIST_DIR: the .debs scripts/package.sh made)
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
[ $# = 2 ] || { echo "usage: arch_hosts_test.sh SOURCE_DIR DIST_DIR" >&2; exit 2; }
SOURCE=$(cd "$1" && pwd) || fail "no source folder $1"
[ -d "$2" ] || skip "no packages: no folder $2 (scripts/package.sh amd64, arm64 and armhf)"
DIST=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || skip "network namespaces, chroot and sshd need root"
for tool in ansible-playbook /usr/sbin/sshd ssh ssh-keygen ip nsenter unshare setpriv debootstrap; do
    command -v "$tool" >/dev/null || skip "no $tool (scripts/setup.sh test package installs it)"
done
ARCHES=(amd64 arm64 armhf)
declare -A DEB
for arch in "${ARCHES[@]}"; do
    debs=$(compgen -G "$DIST/bench565_*_$arch.deb")
    [ -n "$debs" ] || skip "no $arch package in $DIST (scripts/package.sh $arch)"
    [ "$(wc -l <<<"$debs")" = 1 ] || fail "several $arch packages in $DIST: $debs"
    DEB[$arch]=$debs
done
. "$here/binfmt.sh"
for arch in arm64 armhf; do binfmt_ready "$arch" || skip "$BINFMT_REASON"; done
unshare --mount --uts --propagation unchanged true 2>/dev/null || skip "no mount or UTS namespace can be made here"

# The roots, made before any host starts: the only traffic outside the test's namespaces.
roots=$("$here/host_roots.sh" "${ARCHES[@]}")
status=$?
[ $status = 77 ] && skip "the hosts' roots cannot be made here"
[ $status = 0 ] || fail "the hosts' roots (tests/fleet/host_roots.sh)"
declare -A ROOT
i=0
for line in $roots; do ROOT[${ARCHES[$i]}]=$line; i=$((i + 1)); done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/bench565-archfleet.$$.XXXXXX")
chmod 755 "$WORK"
# The test's folder as a private mount: the hosts' mounts under it never propagate (unshare's
# own --propagation private needs / to be a mount point, which it is not in a chroot).
mount --bind "$WORK" "$WORK" && mount --make-private "$WORK" || { rm -rf "$WORK"; fail "a private mount at $WORK"; }
NAMESPACES=()
LINKS=()
inside() { nsenter --net="/run/netns/$1" "${@:2}"; }
end_namespace() {
    local pids
    pids=$(ip netns pids "$1" 2>/dev/null)
    if [ -n "$pids" ]; then
        kill $pids 2>/dev/null
        for _ in $(seq 50); do [ -z "$(ip netns pids "$1" 2>/dev/null)" ] && break; sleep 0.1; done
        pids=$(ip netns pids "$1" 2>/dev/null)
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    fi
    ip netns del "$1" 2>/dev/null
}
remove_folder() {
    while grep -qF " $1 " /proc/self/mountinfo; do umount -l "$1" || break; done
    rm -rf --one-file-system "$1"
}
cleanup() {
    for ns in "${NAMESPACES[@]}"; do end_namespace "$ns"; done
    for link in "${LINKS[@]}"; do ip link del "$link" 2>/dev/null; done
    # The hosts' mounts were in their own namespaces, gone with their last process.
    remove_folder "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The namespaces and folders of an earlier run of this test killed before it could clean up.
for ns in $(ip netns list | sed -n 's/^\(b565a-[0-9][0-9]*-[a-z0-9]*\).*/\1/p'); do
    pid=${ns#b565a-}
    pid=${pid%%-*}
    kill -0 "$pid" 2>/dev/null || end_namespace "$ns"
done
for old in "${TMPDIR:-/tmp}"/bench565-archfleet.*.*; do
    pid=${old##*/bench565-archfleet.}
    pid=${pid%%.*}
    [ -d "$old" ] && [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null && remove_folder "$old"
done

# A /24 of the benchmarking range (198.19.0.0/16, the half the namespace test does not use).
net=""
for n in $(seq $(( $$ % 200 + 1 )) 250) $(seq 1 250); do
    if ! ip -o addr show | grep -q "inet 198\.19\.$n\."; then net=198.19.$n; break; fi
done
[ -n "$net" ] || fail "no free 198.19.N.0/24 for the test's namespaces"

ssh-keygen -q -t ed25519 -N "" -C "bench565 fleet test" -f "$WORK/id_ed25519" || fail "ssh-keygen"
: >"$WORK/known_hosts"
FLEET_UID=64165 PLAIN_UID=64166
# The hosts: one per architecture, and "gone", a namespace with no sshd (unreachable).
HOSTS=(amd64 arm64 armhf gone)
declare -A ADDRESS NAMESPACE
for i in "${!HOSTS[@]}"; do
    name=${HOSTS[$i]}
    dir=$WORK/$name
    ns=b565a-$$-$name
    link=b5a$$$i
    outer=$net.$(( 4 * i + 1 ))
    inner=$net.$(( 4 * i + 2 ))
    ADDRESS[$name]=$inner
    NAMESPACE[$name]=$ns
    mkdir -p "$dir"
    ip netns add "$ns" || fail "ip netns add $ns"
    NAMESPACES+=("$ns")
    ip link add "$link" type veth peer name eth0 netns "$ns" || fail "veth for $name"
    LINKS+=("$link")
    ip addr add "$outer/30" dev "$link" && ip link set "$link" up &&
        inside "$ns" ip addr add "$inner/30" dev eth0 && inside "$ns" ip link set eth0 up &&
        inside "$ns" ip link set lo up || fail "addresses of $name"
    [ "$name" = gone ] && continue

    # The users as this machine's sshd sees them (the same numbers as in the root).
    { cat /etc/passwd
      echo "fleet:x:$FLEET_UID:$FLEET_UID:fleet host:/home/fleet:/bin/sh"
      echo "plain:x:$PLAIN_UID:$PLAIN_UID:plain user:/home/plain:/bin/sh"; } >"$dir/passwd"
    { cat /etc/group; echo "fleet:x:$FLEET_UID:"; echo "plain:x:$PLAIN_UID:"; } >"$dir/group"
    { cat /etc/shadow; echo "fleet:*:19000:0:99999:7:::"; echo "plain:*:19000:0:99999:7:::"; } >"$dir/shadow"
    chmod 644 "$dir/passwd" "$dir/group" && chmod 640 "$dir/shadow"
    mkdir -p "$dir/upper" "$dir/overlay-work" "$dir/system" "$dir/sshd"
    cp "$WORK/id_ed25519.pub" "$dir/sshd/authorized_keys"
    chmod 644 "$dir/sshd/authorized_keys"
    ssh-keygen -q -t ed25519 -N "" -f "$dir/sshd/host_key" || fail "host key of $name"
    echo "[$inner]:2222 $(cut -d' ' -f1-2 "$dir/sshd/host_key.pub")" >>"$WORK/known_hosts"
    # This machine's sshd, not the root's: an ARM sshd under qemu-user would meet its seccomp
    # sandbox's filter, written for the system calls of its own architecture, with qemu's
    # (this machine's), and privilege separation in an emulated process. So the sshd is
    # native, and its sessions enter the host's root (ChrootDirectory): the shell, python3,
    # sudo, apt, dpkg and the programs a session runs are the root's own binaries, the ARM
    # ones run by qemu through binfmt_misc. sftp is sshd's own (internal-sftp), as it must be
    # in a chroot. The sshd itself runs chrooted into a root of this machine's programs
    # (read-only) with its own /run and users' files, and the host's root mounted at /host in
    # it: the chroot folder and each one above it must be root's and writable by no other.
    cat >"$dir/sshd/sshd_config" <<CONFIG
ListenAddress $inner:2222
HostKey /sshd/host_key
PidFile none
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers fleet plain
AuthorizedKeysFile /sshd/authorized_keys
StrictModes yes
ChrootDirectory /host
PrintMotd no
Subsystem sftp internal-sftp
CONFIG
    # The host's root: the cached one as the lower layer of an overlay, all that the host
    # writes in a layer of its own under the test's folder; its own /proc, /tmp, /run and host
    # name, in a mount and UTS namespace of its own under the test's folder (a private mount):
    # nothing mounted there is seen elsewhere, and it all goes when the host's last process
    # ends (the sshd ends with this script).
    nsenter --net="/run/netns/$ns" setpriv --pdeathsig KILL unshare --mount --uts --propagation unchanged /bin/sh -c '
        set -e
        dir=$1 lower=$2 name=$3 system=$1/system
        hostname "$name"
        for top in bin sbin lib lib32 lib64 libx32 usr etc dev proc sys var; do
            if [ -L "/$top" ]; then cp -P "/$top" "$system/$top"
            elif [ -d "/$top" ]; then mkdir -p "$system/$top" && mount --rbind "/$top" "$system/$top"
            fi
        done
        for top in usr etc var; do mount -o remount,bind,ro "$system/$top"; done
        for file in passwd group shadow; do mount --bind "$dir/$file" "$system/etc/$file"; done
        mkdir -p "$system/run" "$system/tmp" "$system/sshd" "$system/host"
        mount -t tmpfs -o mode=755 tmpfs "$system/run" && mkdir -m 755 "$system/run/sshd"
        mount -t tmpfs -o mode=1777 tmpfs "$system/tmp"
        mount --bind "$dir/sshd" "$system/sshd"
        host=$system/host
        mount -t overlay overlay -o "lowerdir=$lower,upperdir=$dir/upper,workdir=$dir/overlay-work" "$host"
        mount -t proc proc "$host/proc"
        mount --rbind /sys "$host/sys"
        mount --rbind /dev "$host/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$host/tmp"
        mount -t tmpfs -o mode=755 tmpfs "$host/run"
        echo "$name" >"$host/etc/hostname"
        printf "127.0.0.1 localhost\n127.0.1.1 %s\n" "$name" >"$host/etc/hosts"
        exec chroot "$system" /usr/sbin/sshd -D -e -f /sshd/sshd_config' sh "$dir" "${ROOT[$name]}" "$name" >"$dir/sshd.log" 2>&1 &
done

SSH=(ssh -p 2222 -i "$WORK/id_ed25519" -o IdentitiesOnly=yes -o BatchMode=yes -o UserKnownHostsFile="$WORK/known_hosts"
     -o StrictHostKeyChecking=yes -o ConnectTimeout=10 -F /dev/null)
# on HOST USER COMMAND: a command in a session on the host.
on() { "${SSH[@]}" "$2@${ADDRESS[$1]}" "$3"; }
declare -A MACHINE=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armv)
for name in amd64 arm64 armhf; do
    ok=0
    for _ in $(seq 100); do
        if on "$name" fleet 'uname -m; hostname; dpkg --print-architecture' >"$WORK/$name/login.out" 2>"$WORK/$name/ssh.err"; then ok=1; break; fi
        sleep 0.2
    done
    [ $ok = 1 ] || fail "no login to $name: $(cat "$WORK/$name/ssh.err"); sshd: $(cat "$WORK/$name/sshd.log")"
    # The session runs the root's own programs: its architecture, its dpkg.
    mapfile -t seen <"$WORK/$name/login.out"
    [[ ${seen[0]} == "${MACHINE[$name]}"* ]] && [ "${seen[1]}" = "$name" ] && [ "${seen[2]}" = "$name" ] ||
        fail "$name: a session sees '${seen[*]}', not its own root"
done
grep -qF "$WORK/" /proc/self/mountinfo && fail "a host's mounts are seen outside its namespace"
[ "$(on armhf fleet 'sudo -n id -u')" = 0 ] || fail "fleet may not use sudo on armhf"
on armhf plain 'sudo -n true' 2>/dev/null && fail "plain may use sudo on armhf"

# The packages of the run: the three .debs, and the armhf tarball, made from the armhf
# package's own programs (they are stripped already, so copied as they are).
mkdir -p "$WORK/dist" "$WORK/controller" "$WORK/tarball/run"
cp "${DEB[@]}" "$WORK/dist/"
dpkg-deb -x "${DEB[armhf]}" "$WORK/tarball/root"
for p in bench_handheld bench_desktop; do cp "$WORK/tarball/root/usr/lib/bench565/$p" "$WORK/tarball/run/"; done
for p in benchcli_handheld benchcli_desktop; do cp "$WORK/tarball/root/usr/bin/$p" "$WORK/tarball/run/"; done
printf '#!/bin/sh\n# strip -o OUT IN, for programs stripped already\ncp "$3" "$2"\n' >"$WORK/tarball/copy"
chmod +x "$WORK/tarball/copy"
STRIP=$WORK/tarball/copy "$SOURCE/scripts/make-tarball.sh" armhf "$WORK/tarball/run" "$WORK/dist" >/dev/null ||
    fail "make-tarball armhf"

cat >"$WORK/inventory.ini" <<INVENTORY
[fleet]
amd64 ansible_host=${ADDRESS[amd64]}
arm64 ansible_host=${ADDRESS[arm64]}
armhf ansible_host=${ADDRESS[armhf]}
armhf-plain ansible_host=${ADDRESS[armhf]} ansible_user=plain
gone ansible_host=${ADDRESS[gone]}

[fleet:vars]
ansible_user=fleet
ansible_port=2222
ansible_python_interpreter=/usr/bin/python3
ansible_ssh_private_key_file=$WORK/id_ed25519
ansible_ssh_common_args=-F /dev/null -o IdentitiesOnly=yes -o UserKnownHostsFile=$WORK/known_hosts -o StrictHostKeyChecking=yes -o ConnectTimeout=10
bench565_run_options=--frames 2 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0
INVENTORY
: >"$WORK/ansible.cfg"
export HOME=$WORK/controller ANSIBLE_CONFIG=$WORK/ansible.cfg ANSIBLE_HOME=$WORK/controller/.ansible \
    ANSIBLE_LOCAL_TEMP=$WORK/controller/tmp ANSIBLE_SSH_CONTROL_PATH_DIR=$WORK/cp ANSIBLE_NOCOLOR=1 \
    ANSIBLE_FORCE_COLOR=0 ANSIBLE_HOST_KEY_CHECKING=True ANSIBLE_TIMEOUT=60
playbook() {
    ansible-playbook -i "$WORK/inventory.ini" "$SOURCE/fleet/bench565.yml" -e bench565_packages="$WORK/dist" \
        -e bench565_results="$WORK/results" "$@" </dev/null
}

# The three architectures and the tarball, every step for real, with the checkout's own Ansible
# settings (ansible.cfg): the screen shows a line per host and step, the log all.
ANSIBLE_CONFIG=$SOURCE/ansible.cfg playbook --limit amd64,arm64,armhf,armhf-plain >"$WORK/first.screen" 2>&1
status=$?
cp "$WORK/results/ansible.log" "$WORK/first.out" 2>/dev/null
[ $status = 0 ] || fail "the run over three architectures: status $status: $(tail -60 "$WORK/first.screen")"
for name in amd64 arm64 armhf; do
    arch=$(on "$name" fleet "dpkg-query -W -f '\${Architecture} \${Status} \${Version}' bench565")
    [ "$arch" = "$name install ok installed $(dpkg-deb -f "${DEB[$name]}" Version)" ] ||
        fail "$name: the package installed is '$arch'"
done
on armhf plain 'test -x bench565-armhf/benchcli_handheld && test -x bench565-armhf/benchcli_desktop' ||
    fail "plain on armhf has no tarball unpacked in the home"
/usr/bin/python3 - "$WORK" "$here" <<'PY' || fail "the run over three architectures"
import csv, json, os, re, sys
work, here = sys.argv[1:3]
sys.path.insert(0, here)
from playbook_output import recap, shown

out = open(os.path.join(work, "first.out")).read()
screen = open(os.path.join(work, "first.screen")).read()
# On the screen: a line for each host and step that did something there, none for the steps
# that only check that the host was reached, the recap; the whole output in the log.
assert "the whole output: %s" % os.path.join(work, "results", "ansible.log") in screen, screen
for line in screen.splitlines():
    assert not line.startswith("skipping") and "Check that the host was reached" not in line, line
for host, step in (("amd64", "Install the Debian package"), ("arm64", "Install the Debian package"),
                   ("armhf", "Install the Debian package"), ("armhf-plain", "Unpack the tarball")):
    assert "%s: %s: changed" % (host, step) in screen.splitlines(), (host, step, screen)
    assert "%s: Time the handheld tests: changed" % host in screen.splitlines(), (host, screen)
assert "TASK [Check that the host was reached]" in out and "PLAY RECAP" in screen
print(screen)
r = recap(out)
assert sorted(r) == ["amd64", "arm64", "armhf", "armhf-plain"], r
assert all(v["failed"] == "0" and v["unreachable"] == "0" for v in r.values()), r
# The package each host's facts chose.
version = {a: re.match(r"bench565_(.*)_%s\.deb$" % a, n).group(1)
           for a in ("amd64", "arm64", "armhf") for n in os.listdir(os.path.join(work, "dist")) if n.endswith("_%s.deb" % a)}
chosen = shown(out, "Show the package chosen")
assert chosen == {"amd64": "deb bench565_%s_amd64.deb" % version["amd64"],
                  "arm64": "deb bench565_%s_arm64.deb" % version["arm64"],
                  "armhf": "deb bench565_%s_armhf.deb" % version["armhf"],
                  "armhf-plain": "tarball bench565-armhf.tar.gz"}, chosen
machine = {"amd64": r"x86_64", "arm64": r"aarch64", "armhf": r"armv[78]l", "armhf-plain": r"armv[78]l"}
for profile in ("handheld", "desktop"):
    folder = os.path.join(work, "results", profile)
    names = sorted(n for n in os.listdir(folder) if not n.startswith("report"))
    assert names == sorted(h + e for h in machine for e in (".json", ".bmp")), names
    for host, arch in machine.items():
        doc = json.load(open(os.path.join(folder, host + ".json")))
        assert doc["label"] == host and doc["profile"] == profile and doc["complete"] is True, (host, doc["label"])
        assert doc["verification"]["result"] == "passed", (host, doc["verification"])
        # Run on the device itself: the kernel as the host's programs see it.
        assert re.search(r" %s$" % arch, doc["machine"]["kernel"]), (host, doc["machine"]["kernel"])
        assert [t["frames_drawn"] for t in doc["tests"]] == [2] * 7, (host, [t["frames_drawn"] for t in doc["tests"]])
    rows = list(csv.DictReader(open(os.path.join(folder, "report-tests.csv"))))
    assert {r["label"] for r in rows} == set(machine), {r["label"] for r in rows}
    page = open(os.path.join(folder, "report.html"), encoding="utf-8").read()
    for host in machine:
        assert ">%s<" % host in page, host
    print(profile, "report over", ", ".join("%s (%s)" % (h, json.load(open(os.path.join(folder, h + ".json")))["machine"]["kernel"].split()[-1])
                                            for h in machine))
PY

# Hosts that fail, each with the one line the playbook gives (in its last play, the host's
# .failed file and the report's warning block). Columns: host | what is done to it first | the
# inventory's variables for it | the line, a regular expression. DATA_SHA256 and the others are
# filled in below.
shipped=$(sha256sum "$SOURCE/data/draculf.bin" | cut -d' ' -f1)
cp "$SOURCE/data/draculf.bin" "$WORK/draculf.changed"
printf '\377' | dd of="$WORK/draculf.changed" bs=1 seek=1000 conv=notrunc status=none
changed=$(sha256sum "$WORK/draculf.changed" | cut -d' ' -f1)
CASES="gone | | | unreachable \\(reading the facts\\): ssh: connect to host ${ADDRESS[gone]//./\\.} port 2222: Connection refused
arm64 | change the data file | | verify handheld failed: /usr/share/bench565/draculf\\.bin is not the shipped data file \\(SHA-256 $changed, expected $shipped\\)
armhf | stop the run with SIGTERM | bench565_run_options='--frames 40 --workers 2 --max-workers 2 --repeat 1 --min-seconds 0' | run handheld stopped by signal 15 \\(SIGTERM, status 143\\)
amd64 | | bench565_run_options='--frames 2 --repeat 0' | run handheld failed \\(status 2\\): benchcli_handheld run: --repeat .*"
cp "$WORK/inventory.ini" "$WORK/failing.ini"
limit=""
while IFS='|' read -r host action variables _; do
    host=${host% } action=${action# } variables=${variables# }
    action=${action% } variables=${variables% }
    limit+=${limit:+,}$host
    [ -z "$variables" ] || sed -i "s|^$host .*|& $variables|" "$WORK/failing.ini"
    case "$action" in
    "change the data file")
        on "$host" fleet 'sudo -n dd of=/usr/share/bench565/draculf.bin bs=1 seek=1000 conv=notrunc status=none' \
            < <(printf '\377') || fail "$host: changing the data file"
        ;;
    esac
done <<<"$CASES"
# The run on armhf is stopped (SIGTERM, as at a shutdown) once its first worker has finished,
# so that it has tests to keep: its file is fetched, marked incomplete.
stop_run() {
    local ns=${NAMESPACE[armhf]} run pid line
    for _ in $(seq 3000); do
        run="" 
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")
            case "$line" in
            *"benchcli_handheld run --data"*"--frames 40"*) run=$pid ;;
            esac
        done
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")
            if [ -n "$run" ] && [[ $line == *"benchcli_handheld run --worker 1 "* ]]; then
                kill -TERM "$run"
                return
            fi
        done
        sleep 0.1
    done
}
stop_run &
stopper=$!
ANSIBLE_CONFIG=$SOURCE/ansible.cfg ansible-playbook -i "$WORK/failing.ini" "$SOURCE/fleet/bench565.yml" \
    -e bench565_packages="$WORK/dist" -e bench565_results="$WORK/results" --limit "$limit" \
    -e '{"bench565_profiles": ["handheld"]}' </dev/null >"$WORK/second.screen" 2>&1
status=$?
cp "$WORK/results/ansible.log" "$WORK/second.out" 2>/dev/null
kill "$stopper" 2>/dev/null
wait "$stopper" 2>/dev/null
[ $status = 2 ] || fail "the failing hosts: status $status, not 2: $(tail -60 "$WORK/second.out")"
/usr/bin/python3 - "$WORK" "$here" "$CASES" <<'PY' || fail "the failing hosts' reasons"
import csv, html, json, os, re, sys
work, here, cases = sys.argv[1:4]
sys.path.insert(0, here)
from playbook_output import failure_of, recap

out = open(os.path.join(work, "second.out")).read()
screen = open(os.path.join(work, "second.screen")).read().splitlines()
r = recap(out)
folder = os.path.join(work, "results", "handheld")
page = open(os.path.join(folder, "report.html"), encoding="utf-8").read()
block = page[page.index('<div class="warnings"'):]
block = block[:block.index("</div>")]
warned = {}
for row in csv.DictReader(open(os.path.join(folder, "report-warnings.csv"))):
    warned.setdefault(row["label"], []).append((os.path.basename(row["file"]), row["reasons"]))
bad = 0
for case in cases.splitlines():
    host, action, _, expected = [c.strip() for c in case.split("|", 3)]
    said = failure_of(out, host)
    record = open(os.path.join(folder, host + ".failed")).read()
    good = (said is not None and re.fullmatch(expected, said) and record == said + "\n" and r[host]["failed"] == "1"
            and "%s: Name the host that failed and why: FAILED: %s" % (host, said) in screen)
    print("%s %-6s %-26s -> %s" % ("ok  " if good else "FAIL", host, action or "-", said))
    if not good:
        print("     expected: %s\n     recorded: %r" % (expected, record))
        bad += 1
        continue
    # The report's warning block: the reason, and results only where a file was fetched.
    has_results = os.path.exists(os.path.join(folder, host + ".json"))
    assert has_results == (host == "armhf"), (host, has_results)
    assert "the host <b>%s</b> (%s) failed, %s:<ul><li>%s</li>" % (
        host, os.path.join(folder, host + ".failed"), "its results incomplete" if has_results else "no results",
        html.escape(said)) in block, (host, block)
    assert (host + ".failed", said) in warned[host], warned[host]
doc = json.load(open(os.path.join(folder, "armhf.json")))
# The file fetched from the stopped run: the tests it finished, not compared as interrupted.
assert doc["complete"] is False and len(doc["tests"]) >= 1, (doc["complete"], len(doc["tests"]))
assert any(f == "armhf.json" and "the run was interrupted" in reasons for f, reasons in warned["armhf"]), warned["armhf"]
assert "3 hosts failed and gave no results. 1 host failed, its results incomplete." in block, block
sys.exit(1 if bad else 0)
PY
echo "fleet over amd64, arm64 and armhf hosts: ok"
