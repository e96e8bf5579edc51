#!/usr/bin/env bash
# The fleet playbook over real SSH: four hosts, each a network namespace of its own with its own
# address and, but for one, its own sshd (Debian's, on a configuration of this test's) that lets
# in one user "fleet" by a key made here. Each sshd runs chrooted into a root of its own, built in
# a mount namespace of its own (this machine's programs read-only; its own /home, /tmp and /run),
# so nothing one host installs is seen by another. alpha and bravo are good, charlie's data file
# is changed after the first run (verify fails), delta has no sshd (unreachable). The playbook
# runs twice (the second time one host at a time): it installs once, names the two failures in
# its recap and exit status, and the reports hold alpha and bravo with the figures of their files
# and name charlie and delta with their reasons. Then bravo alone (--limit), its desktop run
# interrupted. Then an inventory of names that are paths, templates, too long or alike, aimed at
# alpha and bravo: nothing outside the results folder changes. Traffic goes only to the test's
# namespaces.
# Usage: fleet_test.sh SOURCE_DIR RUN_DIR (RUN_DIR: a build's run/ folder with the programs)
set -u
SOURCE=$1
RUN_DIR=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: network namespaces and sshd need root"
    exit 77
fi
for tool in ansible-playbook /usr/sbin/sshd ssh ssh-keygen ip nsenter unshare setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh test installs it)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/bench565-fleet.$$.XXXXXX")
chmod 755 "$WORK"
# The test's folder as a private mount: the hosts' mounts under it never propagate.
mount --bind "$WORK" "$WORK" && mount --make-private "$WORK" || { rm -rf "$WORK"; fail "a private mount at $WORK"; }
HOSTS=(alpha bravo charlie delta)
NAMESPACES=()
LINKS=()
# A command in a host's network namespace (nsenter, not ip netns exec: that one remounts /,
# which fails where / is not a mount point).
inside() { nsenter --net="/run/netns/$1" "${@:2}"; }
# Every process in a namespace (the sshd and its sessions) is ended before the namespace goes.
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
    remove_folder "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The namespaces and folder of an earlier run of this test that was killed before it could
# clean up (named after its process, which is gone). The sshd of a run ends with it in any case.
for ns in $(ip netns list | sed -n 's/^\(bench565-[0-9][0-9]*-[a-z]*\).*/\1/p'); do
    pid=${ns#bench565-}
    pid=${pid%%-*}
    kill -0 "$pid" 2>/dev/null || end_namespace "$ns"
done
for old in "${TMPDIR:-/tmp}"/bench565-fleet.*.*; do
    pid=${old##*/bench565-fleet.}
    pid=${pid%%.*}
    [ -d "$old" ] && [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null && remove_folder "$old"
done

# A /24 of the benchmarking range (198.18.0.0/15) that no interface of this machine uses.
net=""
for n in $(seq $(( $$ % 200 + 1 )) 250) $(seq 1 250); do
    if ! ip -o addr show | grep -q "inet 198\.18\.$n\."; then net=198.18.$n; break; fi
done
[ -n "$net" ] || fail "no free 198.18.N.0/24 for the test's namespaces"

ssh-keygen -q -t ed25519 -N "" -C "bench565 fleet test" -f "$WORK/id_ed25519" || fail "ssh-keygen"
: >"$WORK/known_hosts"
fleet_uid=64165
for i in "${!HOSTS[@]}"; do
    name=${HOSTS[$i]}
    dir=$WORK/$name
    ns=bench565-$$-$name
    link=b5v$$$i
    outer=$net.$(( 4 * i + 1 ))
    inner=$net.$(( 4 * i + 2 ))
    mkdir -p "$dir/homes/fleet/.ssh"
    ip netns add "$ns" || fail "ip netns add $ns"
    NAMESPACES+=("$ns")
    ip link add "$link" type veth peer name eth0 netns "$ns" || fail "veth for $name"
    LINKS+=("$link")
    ip addr add "$outer/30" dev "$link" && ip link set "$link" up &&
        inside "$ns" ip addr add "$inner/30" dev eth0 && inside "$ns" ip link set eth0 up &&
        inside "$ns" ip link set lo up ||
        fail "addresses of $name"
    echo "$name ansible_host=$inner ansible_port=2222" >>"$WORK/hosts.ini"
    [ "$name" = delta ] && continue

    # The host's own root: this machine's programs and settings read-only, its own /home (with
    # the user "fleet", who exists only there: its own passwd, group and shadow), /tmp and /run.
    mkdir -p "$dir/root" "$dir/sshd" "$dir/tmp"
    { cat /etc/passwd; echo "fleet:x:$fleet_uid:$fleet_uid:fleet host:/home/fleet:/bin/sh"; } >"$dir/passwd"
    { cat /etc/group; echo "fleet:x:$fleet_uid:"; } >"$dir/group"
    { cat /etc/shadow; echo "fleet:*:19000:0:99999:7:::"; } >"$dir/shadow"
    chmod 644 "$dir/passwd" "$dir/group" && chmod 640 "$dir/shadow" && chmod 1777 "$dir/tmp"
    echo "$name" >"$dir/homes/fleet/whoami"
    cp "$WORK/id_ed25519.pub" "$dir/homes/fleet/.ssh/authorized_keys"
    chmod 700 "$dir/homes/fleet" "$dir/homes/fleet/.ssh" && chmod 600 "$dir/homes/fleet/.ssh/authorized_keys"
    chown -R "$fleet_uid:$fleet_uid" "$dir/homes/fleet"
    ssh-keygen -q -t ed25519 -N "" -f "$dir/sshd/host_key" || fail "host key of $name"
    echo "[$inner]:2222 $(cut -d' ' -f1-2 "$dir/sshd/host_key.pub")" >>"$WORK/known_hosts"
    cat >"$dir/sshd/sshd_config" <<CONFIG
ListenAddress $inner:2222
HostKey /sshd/host_key
PidFile none
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers fleet
AuthorizedKeysFile .ssh/authorized_keys
StrictModes yes
PrintMotd no
Subsystem sftp internal-sftp
CONFIG
    # The sshd runs chrooted into that root, built in a mount namespace of its own under the
    # test's folder (a private mount): nothing mounted there reaches this namespace or any
    # other, and it all goes when the host's last process ends; so does the sshd with this script.
    nsenter --net="/run/netns/$ns" setpriv --pdeathsig KILL unshare --mount --propagation unchanged /bin/sh -c '
        set -e
        dir=$1 root=$1/root
        for top in bin sbin lib lib32 lib64 libx32 usr etc dev proc sys var; do
            if [ -L "/$top" ]; then cp -P "/$top" "$root/$top"
            elif [ -d "/$top" ]; then mkdir -p "$root/$top" && mount --rbind "/$top" "$root/$top"
            fi
        done
        for top in usr etc var; do mount -o remount,bind,ro "$root/$top"; done
        for file in passwd group shadow; do mount --bind "$dir/$file" "$root/etc/$file"; done
        mkdir -p "$root/home" "$root/tmp" "$root/run" "$root/sshd"
        mount --bind "$dir/homes" "$root/home" && mount --bind "$dir/tmp" "$root/tmp"
        mount --bind "$dir/sshd" "$root/sshd" && mount -t tmpfs -o mode=755 tmpfs "$root/run"
        mkdir -m 755 "$root/run/sshd"
        exec chroot "$root" /usr/sbin/sshd -D -e -f /sshd/sshd_config' sh "$dir" >"$dir/sshd.log" 2>&1 &
done

SSH=(ssh -p 2222 -i "$WORK/id_ed25519" -o IdentitiesOnly=yes -o BatchMode=yes -o UserKnownHostsFile="$WORK/known_hosts"
     -o StrictHostKeyChecking=yes -o ConnectTimeout=5 -F /dev/null)
for i in 0 1 2; do
    name=${HOSTS[$i]}
    ok=0
    for _ in $(seq 100); do
        if "${SSH[@]}" "fleet@$net.$(( 4 * i + 2 ))" cat whoami >"$WORK/$name/whoami.out" 2>"$WORK/$name/ssh.err"; then ok=1; break; fi
        sleep 0.2
    done
    [ $ok = 1 ] || fail "no login to $name: $(cat "$WORK/$name/ssh.err"); sshd: $(cat "$WORK/$name/sshd.log")"
    [ "$(cat "$WORK/$name/whoami.out")" = "$name" ] || fail "$name sees another host's home"
done
grep -qF "$WORK/" /proc/self/mountinfo && fail "a host's mounts are seen outside its namespace"

cat >"$WORK/inventory.ini" <<INVENTORY
[fleet]
$(cat "$WORK/hosts.ini")

[fleet:vars]
ansible_user=fleet
ansible_python_interpreter=/usr/bin/python3
ansible_ssh_private_key_file=$WORK/id_ed25519
ansible_ssh_common_args=-F /dev/null -o IdentitiesOnly=yes -o UserKnownHostsFile=$WORK/known_hosts -o StrictHostKeyChecking=yes -o ConnectTimeout=5
bench565_run_options=--frames 20 --repeat 1 --min-seconds 0
INVENTORY
# One host's own options, over the group's.
sed -i "s|^bravo .*|& bench565_run_options='--frames 20 --repeat 2 --min-seconds 0'|" "$WORK/inventory.ini"

mkdir -p "$WORK/dist" "$WORK/controller"
"$SOURCE/scripts/make-tarball.sh" x86_64 "$RUN_DIR" "$WORK/dist" >/dev/null || fail "make-tarball"
: >"$WORK/ansible.cfg"
export HOME=$WORK/controller ANSIBLE_CONFIG=$WORK/ansible.cfg ANSIBLE_HOME=$WORK/controller/.ansible \
    ANSIBLE_LOCAL_TEMP=$WORK/controller/tmp ANSIBLE_SSH_CONTROL_PATH_DIR=$WORK/cp ANSIBLE_NOCOLOR=1 \
    ANSIBLE_FORCE_COLOR=0 ANSIBLE_HOST_KEY_CHECKING=True
playbook() {
    # Standard input from /dev/null, not the test's own: another test may have made that shared
    # file non-blocking, which Ansible refuses.
    ansible-playbook -i "$WORK/inventory.ini" "$SOURCE/fleet/bench565.yml" -e bench565_packages="$WORK/dist" \
        -e bench565_results="$WORK/results" "$@" </dev/null
}

playbook >"$WORK/first.out" 2>&1
status=$?
[ $status = 2 ] || fail "first run: status $status, not 2 (a host failed): $(tail -40 "$WORK/first.out")"
for name in alpha bravo charlie; do
    for profile in handheld desktop; do
        [ -s "$WORK/results/$profile/$name.json" ] && [ -s "$WORK/results/$profile/$name.bmp" ] ||
            fail "first run: no $profile results of $name: $(tail -40 "$WORK/first.out")"
    done
done

# charlie's texture changed on the device; a file of alpha's install that a reinstall would remove.
printf '\377' | dd of="$WORK/charlie/homes/fleet/bench565-x86_64/draculf.bin" bs=1 seek=1000 conv=notrunc status=none
touch "$WORK/alpha/homes/fleet/bench565-x86_64/kept"
playbook -e bench565_serial=1 >"$WORK/second.out" 2>&1
status=$?
[ $status = 2 ] || fail "second run: status $status, not 2: $(tail -40 "$WORK/second.out")"
[ -e "$WORK/alpha/homes/fleet/bench565-x86_64/kept" ] || fail "the second run installed alpha again"

/usr/bin/python3 - "$WORK" "$(dirname "$0")" "$SOURCE" <<'PY' || fail "the recaps and reports of the first two runs"
import csv, hashlib, json, os, re, sys
work, source = sys.argv[1], sys.argv[3]
sys.path.insert(0, sys.argv[2])
from playbook_output import failures_named, recap, tasks

first = open(os.path.join(work, "first.out")).read()
second = open(os.path.join(work, "second.out")).read()
for out, text in (("first", first), ("second", second)):
    try:
        tasks(text), recap(text)
    except ValueError:
        sys.exit("%s run: no recap:\n%s" % (out, text[-3000:]))

# Installed in the first run, left alone in the second.
one, two = tasks(first), tasks(second)
for name in ("Copy the tarball to the host", "Unpack the tarball"):
    for host in ("alpha", "bravo", "charlie"):
        assert ("changed", host) in one[name], (name, host, one[name])
        assert ("changed", host) not in two[name], (name, host, two[name])
# One host at a time: a batch, with its own play header, per host.
assert second.count("PLAY [Benchmark each host]") == 4, second.count("PLAY [Benchmark each host]")
assert first.count("PLAY [Benchmark each host]") == 1

# The recap: the two bad hosts failed, with their reasons just before it.
r = recap(second)
assert r["alpha"]["failed"] == "0" and r["bravo"]["failed"] == "0", r
assert r["charlie"]["failed"] == "1" and r["delta"]["failed"] == "1", r
failures = failures_named(second)
assert set(failures) == {"charlie", "delta"}, failures
assert re.fullmatch(r"verify handheld failed: /home/fleet/bench565-x86_64/draculf\.bin is not the shipped data file "
                    r"\(SHA-256 [0-9a-f]{64}, expected %s\)" % hashlib.sha256(open(os.path.join(source, "data", "draculf.bin"), "rb").read()).hexdigest(),
                    failures["charlie"]), failures
assert failures["delta"].startswith("unreachable (reading the facts): "), failures
assert "Connection refused" in failures["delta"] or "timed out" in failures["delta"], failures
print("recap:", failures)

for profile in ("handheld", "desktop"):
    folder = os.path.join(work, "results", profile)
    names = sorted(os.listdir(folder))
    # No old figures of charlie: only the status files of the two that failed.
    assert [n for n in names if not n.startswith("report")] == [
        "alpha.bmp", "alpha.json", "bravo.bmp", "bravo.json", "charlie.failed", "delta.failed"], names
    reason = {n: open(os.path.join(folder, n + ".failed")).read().strip() for n in ("charlie", "delta")}
    assert reason["charlie"] == failures["charlie"] and reason["delta"] == failures["delta"], reason
    docs = {n: json.load(open(os.path.join(folder, n + ".json"))) for n in ("alpha", "bravo")}
    assert docs["alpha"]["options"]["repeat"] == 1 and docs["bravo"]["options"]["repeat"] == 2, "per-host options"
    for n, doc in docs.items():
        assert doc["label"] == n and doc["profile"] == profile, (n, doc["label"], doc["profile"])
        assert all("frame_times_ms" in t for t in doc["tests"]), "run with --frame-times"
    rows = list(csv.DictReader(open(os.path.join(folder, "report-tests.csv"))))
    assert {r["label"] for r in rows} == {"alpha", "bravo"}, {r["label"] for r in rows}
    page = open(os.path.join(folder, "report.html"), encoding="utf-8").read()
    for n, doc in docs.items():
        assert len(doc["tests"]) == 7
        for t in doc["tests"]:
            row = [r for r in rows if r["label"] == n and r["test"] == t["name"]]
            assert len(row) == 1 and abs(float(row[0]["fps"]) - t["fps"]) <= 1e-9 * t["fps"], (n, t["name"], row)
            assert '<td class="n">%.1f</td>' % t["fps"] in page, (profile, n, t["name"])
    block = page[page.index('<div class="warnings"'):]
    block = block[:block.index("</div>")]
    for n in ("charlie", "delta"):
        assert "the host <b>%s</b>" % n in block and reason[n].replace('"', "&quot;") in block, (n, block)
    assert "2 hosts failed" in block
    warned = {r["label"]: r["reasons"] for r in csv.DictReader(open(os.path.join(folder, "report-warnings.csv")))}
    assert warned == reason, warned
    print(profile, "report: alpha and bravo compared, charlie and delta named")

PY
# Third, only bravo and only the desktop profile, in a long run that is interrupted (SIGTERM on
# the host, as at a shutdown) once its first worker has finished, so that it has tests to keep.
cp -p "$WORK/results/handheld/bravo.json" "$WORK/bravo-handheld.json"
cp -p "$WORK/results/desktop/alpha.json" "$WORK/alpha-desktop.json"
bravo_ns=bench565-$$-bravo
interrupt_run() {
    local run pid
    for _ in $(seq 1200); do
        run=""
        for pid in $(ip netns pids "$bravo_ns" 2>/dev/null); do
            if tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -v -- "--worker " | grep -q "benchcli_desktop run .*--frames 200"; then
                run=$pid
            fi
        done
        # The run's workers are processes of their own, one after the other: once the second
        # has started, the first has finished and reported every test.
        for pid in $(ip netns pids "$bravo_ns" 2>/dev/null); do
            if [ -n "$run" ] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "benchcli_desktop run --worker 1 "; then
                kill -TERM "$run"
                return
            fi
        done
        sleep 0.1
    done
}
interrupt_run &
interrupter=$!
playbook --limit bravo \
    -e '{"bench565_profiles": ["desktop"], "bench565_run_options": "--frames 200 --workers 6 --repeat 1 --min-seconds 1"}' >"$WORK/third.out" 2>&1
status=$?
kill "$interrupter" 2>/dev/null
wait "$interrupter" 2>/dev/null
[ $status = 2 ] || fail "third run: status $status, not 2: $(tail -40 "$WORK/third.out")"
cmp -s "$WORK/results/handheld/bravo.json" "$WORK/bravo-handheld.json" || fail "--limit bravo with desktop: bravo's handheld file changed"
cmp -s "$WORK/results/desktop/alpha.json" "$WORK/alpha-desktop.json" || fail "--limit bravo: alpha's file changed"

/usr/bin/python3 - "$WORK" "$(dirname "$0")" <<'PY' || fail "the recap and report of the interrupted run"
import csv, json, os, sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from playbook_output import failures_named, recap

# The third run: bravo alone, its desktop run interrupted: named as failed, with the file of the
# tests it finished, which the report keeps out of the comparison as interrupted.
third = open(os.path.join(work, "third.out")).read()
r = recap(third)
assert set(r) == {"bravo"}, r
assert r["bravo"]["failed"] == "1", r
failures = failures_named(third)
assert list(failures) == ["bravo"] and failures["bravo"] == "run desktop stopped by signal 15 (SIGTERM, status 143)", failures
folder = os.path.join(work, "results", "desktop")
assert open(os.path.join(folder, "bravo.failed")).read().strip() == failures["bravo"]
doc = json.load(open(os.path.join(folder, "bravo.json")))
assert doc["complete"] is False and doc["options"]["frames"] == 200, (doc["complete"], doc["options"])
warned = {os.path.basename(r["file"]): r for r in csv.DictReader(open(os.path.join(folder, "report-warnings.csv")))}
assert sorted(warned) == ["bravo.failed", "bravo.json", "charlie.failed", "delta.failed"], warned
assert "interrupted" in warned["bravo.json"]["reasons"] and warned["bravo.failed"]["reasons"] == failures["bravo"], warned
rows = list(csv.DictReader(open(os.path.join(folder, "report-tests.csv"))))
assert {r["label"] for r in rows} == {"alpha"}, {r["label"] for r in rows}
print("interrupted run:", failures["bravo"])
PY

# Then alpha and bravo with a stress run of a minute after their handheld runs (four loops):
# each host's stress file fetched into the profile's stress folder, and the profile's report
# showing each host's frame rate per loop, its stability in the table and the CSV.
playbook --limit alpha,bravo -e '{"bench565_profiles": ["handheld"], "bench565_stress_minutes": 1,
    "bench565_stress_options": "--loops 4", "bench565_run_options": "--frames 20 --workers 2 --min-seconds 0"}' \
    >"$WORK/stress.out" 2>&1 || fail "the stress run: status $?: $(tail -40 "$WORK/stress.out")"
/usr/bin/python3 - "$WORK" <<'PY' || fail "the stress files and their report"
import csv, json, os, re, sys
folder = os.path.join(sys.argv[1], "results", "handheld")
page = open(os.path.join(folder, "report.html"), encoding="utf-8").read()
rows = {r["label"]: r for r in csv.DictReader(open(os.path.join(folder, "report-stress.csv"), encoding="utf-8"))}
for host in ("alpha", "bravo"):
    doc = json.load(open(os.path.join(folder, "stress", host + ".json")))
    assert doc["format"] == "bench565-stress" and doc["label"] == host and doc["complete"], doc
    assert len(doc["loops"]) == 4, doc["loops"]
    figure = re.search(r'<figure class="stress-device"><h3>%s</h3>(.*?)</figure>' % host, page, re.S)
    assert figure, "no stress plot of " + host
    loops = sorted(set(int(n) for n in re.findall(r'data-loop="(\d+)"', figure.group(1))))
    assert loops == [1, 2, 3, 4], loops
    assert host in rows and rows[host]["verdict"] == doc["tests"][0]["verdict"], rows
    # A host's run and stress run are of one device: its run keeps its label on the page.
    assert "%s (%s.json)" % (host, host) not in page, host
PY

# Fourth, an inventory of names that are not plain host names, each aimed at alpha's or bravo's
# sshd (one at a time: hosts that share a device share its results folder), run from a folder
# of the user's, into the default fleet-results/ there, beside files of the user's that a name
# such as ../../victim would reach. Each name's files are named by the fleet's rule
# (docs/fleet.md) and carry the inventory name; names that are templates and a results folder
# set per host are refused before any file is touched; nothing outside fleet-results/ changes.
mkdir -p "$WORK/names/outer/inner"
/usr/bin/python3 - "$WORK" "$(dirname "$0")" "$SOURCE" "$net" <<'PY' || fail "hostile inventory names"
import csv, hashlib, json, os, subprocess, sys
work, here, source, net = sys.argv[1:5]
source = os.path.abspath(source)
sys.path.insert(0, here)
from playbook_output import failure_of

outer = os.path.join(work, "names", "outer")
inner = os.path.join(outer, "inner")
results = os.path.join(inner, "fleet-results")
label = "run handheld failed (status 2): benchcli_handheld run: --label needs 1 to 100 characters of UTF-8 text, none a control character"
twin = "rack/" + "t" * 90
# The long names are cut to their first 83 characters, '~' and 16 hex digits of SHA-256.
cut = lambda name, kept: kept + "~" + hashlib.sha256(name.encode()).hexdigest()[:16]
def expands_templates():
    """Whether this Ansible expands a template in an inventory name where the name is used (as
    2.14 does; 2.19 keeps the name as written)."""
    probe = os.path.join(work, "probe.yml")
    with open(probe, "w") as f:
        json.dump({"all": {"hosts": {"{{ 6 * 7 }}": {"ansible_connection": "local"}}}}, f)
    shown = subprocess.run(["ansible", "all", "-i", probe, "-m", "ansible.builtin.debug", "-a", "msg={{ inventory_hostname }}"],
                           capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL).stdout
    assert '"msg": "42"' in shown or '"msg": "{{ 6 * 7 }}"' in shown, shown
    return '"msg": "42"' in shown

# inventory name, its host (a, b) and own variables, file name in fleet-results/handheld/ (None:
# refused before any file), what becomes of it: "ok" (a results file) or the message it fails with.
CASES = [
    ("../../victim", "a", {}, "%2E.%2F..%2Fvictim", "ok"),
    ("../../../top", "b", {}, "%2E.%2F..%2F..%2Ftop", "ok"),
    ("x/y", "a", {}, "x%2Fy", "ok"),
    ("x%2Fy", "b", {}, "x%252Fy", "ok"),
    (twin + "/a", "a", {}, cut(twin + "/a", "rack%2F" + "t" * 76), "ok"),
    (twin + "/b", "b", {}, cut(twin + "/b", "rack%2F" + "t" * 76), "ok"),
    ("line\nbreak", "a", {}, "line%0Abreak", label),
    ("n" * 300, "b", {}, cut("n" * 300, "n" * 83), label),
] + ([
    ("{{ 'tem' ~ 'plate' }}", "a", {}, None,
     'the inventory name is a template, which Ansible expands (into "template"): give the host a plain name'),
    ("{{ 6 * 7 }}", "a", {}, None,
     'two hosts of the inventory are named "42" once Ansible has expanded the templates in their names: give each a plain name of its own'),
    ("42", "b", {}, None,
     'two hosts of the inventory are named "42" once Ansible has expanded the templates in their names: give each a plain name of its own'),
] if expands_templates() else [
    # An Ansible that keeps a name as written (2.19 on): a name like any other.
    ("{{ 'tem' ~ 'plate' }}", "a", {}, "%7B%7B%20%27tem%27%20%7E%20%27plate%27%20%7D%7D", "ok"),
    ("{{ 6 * 7 }}", "a", {}, "%7B%7B%206%20%2A%207%20%7D%7D", "ok"),
    ("42", "b", {}, "42", "ok"),
]) + [
    ("elsewhere", "a", {"bench565_results": os.path.join(work, "names", "stray")}, None,
     'bench565_results in the inventory ("%s"): one for the whole run, given with -e bench565_results=...'
     % os.path.join(work, "names", "stray")),
]
# The user's files beside fleet-results/ and above it, where the names of old led.
for folder, stem in ((inner, "victim"), (outer, "top")):
    for ext in ("json", "bmp"):
        with open(os.path.join(folder, stem + "." + ext), "wb") as f:
            f.write(("the user's own %s.%s\n" % (stem, ext)).encode())

def listing():
    """Every entry under names/ but fleet-results/, with the checksums of the files."""
    found = []
    for top, dirs, files in os.walk(os.path.join(work, "names")):
        dirs[:] = [d for d in dirs if os.path.join(top, d) != results]
        for name in dirs + files:
            path = os.path.join(top, name)
            found.append((path, hashlib.sha256(open(path, "rb").read()).hexdigest() if name in files else "folder"))
    return sorted(found)

hosts = {"a": net + ".2", "b": net + ".6"}
inventory = {"all": {"vars": {
    "ansible_user": "fleet", "ansible_port": 2222, "ansible_python_interpreter": "/usr/bin/python3",
    "ansible_ssh_private_key_file": os.path.join(work, "id_ed25519"),
    "ansible_ssh_common_args": "-F /dev/null -o IdentitiesOnly=yes -o UserKnownHostsFile=%s -o StrictHostKeyChecking=yes -o ConnectTimeout=5"
                               % os.path.join(work, "known_hosts"),
    "bench565_run_options": "--frames 20 --repeat 1 --min-seconds 0"},
    "hosts": {name: dict(extra, ansible_host=hosts[host]) for name, host, extra, _, _ in CASES}}}
with open(os.path.join(work, "names.yml"), "w") as f:
    json.dump(inventory, f)  # JSON is YAML: a newline in a name stays one
before = listing()
run = subprocess.run(["ansible-playbook", "-i", os.path.join(work, "names.yml"), os.path.join(source, "fleet", "bench565.yml"),
                      "-e", "bench565_packages=" + os.path.join(work, "dist"), "-e", "bench565_serial=1",
                      "-e", '{"bench565_profiles": ["handheld"]}'], cwd=inner, capture_output=True, text=True, timeout=400,
                     stdin=subprocess.DEVNULL)
out = run.stdout + run.stderr
open(os.path.join(work, "fourth.out"), "w").write(out)
assert run.returncode == 2, (run.returncode, out[-3000:])
after = listing()
assert after == before, ("changed outside fleet-results/", sorted(set(before) ^ set(after)))

folder = os.path.join(results, "handheld")
for name, _, _, stem, want in CASES:
    said = failure_of(out, name)
    if want == "ok":
        assert said is None, (name, said)
        doc = json.load(open(os.path.join(folder, stem + ".json")))
        assert doc["label"] == name and doc["profile"] == "handheld", (name, doc["label"])
    else:
        assert said == want, (name, said, want)
        if stem:
            text = open(os.path.join(folder, stem + ".failed"), encoding="utf-8").read()
            assert text == "inventory name: %s\n%s\n" % (json.dumps(name, ensure_ascii=False), want), (name, text)
    print("%-24s -> %-32s %s" % (json.dumps(name)[:24], (stem or "(no file)")[:32], "ok" if want == "ok" else "failed: " + want[:60]))
names = sorted(os.listdir(folder))
expected = sorted([f + ext for _, _, _, f, want in CASES if want == "ok" for ext in (".json", ".bmp")]
                  + [f + ".failed" for _, _, _, f, want in CASES if f and want != "ok"])
assert [n for n in names if not n.startswith("report")] == expected, (names, expected)
assert os.listdir(os.path.join(results, "desktop")) == [], "desktop was not asked for"
rows = list(csv.DictReader(open(os.path.join(folder, "report-tests.csv"), encoding="utf-8")))
assert {r["label"] for r in rows} == {n for n, _, _, _, want in CASES if want == "ok"}, {r["label"] for r in rows}
# The report names a failed host by the inventory name its record gives (as the page shows
# any text), the file beside it.
sys.path.insert(0, os.path.join(source, "programs", "report"))
from text import printable
warnings = list(csv.DictReader(open(os.path.join(folder, "report-warnings.csv"), encoding="utf-8")))
warned = {r["label"]: (os.path.basename(r["file"]), r["reasons"]) for r in warnings}
assert warned == {printable(n): (f + ".failed", want) for n, _, _, f, want in CASES if f and want != "ok"}, warned
PY
echo "fleet over four namespace hosts: ok"
