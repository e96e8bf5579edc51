#!/usr/bin/env bash
# This machine's package as a device's user installs it: into a fresh minimal Debian system of
# this machine's release (made with mmdebstrap, kept as build-fresh/<codename>.tar and unpacked
# anew each time), with apt, which brings in what the package depends on. Then, run from the
# PATH in folders holding no data files: each companion command's verify (24 of 24) and a short
# run on the installed data files; without them, the message that names the folders searched;
# each launcher's folder of links and results/, with its program started there until both data
# files are loaded; the launchers' refusals. Then removed with apt, leaving the system's files
# as they were before. Needs root (mounts and chroot).
#   tests/package/fresh_install.sh DEB
#   tests/package/fresh_install.sh --prepare    only make the fresh system's tarball, if missing
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/../.." && pwd -P)
. "$here/lib.sh"
. "$here/../e2e/until_interrupted.sh"
[ $# = 1 ] || { echo "usage: fresh_install.sh DEB | --prepare" >&2; exit 2; }
[ "$(id -u)" = 0 ] || package_fail "installing into a fresh system needs root (mount, chroot)"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || package_fail "/etc/os-release names no release (VERSION_CODENAME)"

cache="$sources/build-fresh"
base="$cache/$codename.tar"
mkdir -p "$cache"
if [ ! -f "$base" ]; then
    echo "package: making a fresh $codename system ($base)"
    # (mmdebstrap tells a tarball from a folder by the name's ending)
    timeout 900 mmdebstrap --mode=root --variant=apt --quiet "$codename" "$cache/$codename.new.tar" \
        >"$cache/mmdebstrap.log" 2>&1 ||
        { tail -n 20 "$cache/mmdebstrap.log" >&2; package_fail "mmdebstrap could not make a $codename system"; }
    mv "$cache/$codename.new.tar" "$base"
fi
[ "$1" != --prepare ] || exit 0
deb=$(realpath -- "$1")
arch=$(dpkg --print-architecture)
check_package "$deb" "$arch" "$sources"

fresh=$(mktemp -d "$cache/root.XXXXXX")
cleanup() {
    umount "$fresh/proc" 2>/dev/null || umount -l "$fresh/proc" 2>/dev/null || true
    # never delete through a mount that is still there
    if ! grep -q " $fresh/" /proc/mounts; then rm -rf --one-file-system "$fresh"; fi
}
trap cleanup EXIT
tar -C "$fresh" -xf "$base"
cp /etc/resolv.conf "$fresh/etc/resolv.conf"
mount -t proc proc "$fresh/proc"
# inside [VAR=VALUE...] COMMAND...: run in the fresh system with a clean environment.
inside() { timeout 900 chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
snapshot() { inside find /usr /etc /opt -xdev | sort; }

snapshot >"$cache/before.$$"
cp "$deb" "$fresh/tmp/"
inside apt-get -qq update >/dev/null || package_fail "apt-get update in the fresh system"
inside DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
    >"$cache/install.log" 2>&1 || { tail -n 20 "$cache/install.log" >&2; package_fail "apt could not install $deb"; }
[ "$(inside dpkg-query -W -f='${Status} ${Version}' bench565)" = "install ok installed $(dpkg-deb -f "$deb" Version)" ] ||
    package_fail "bench565 is not installed after apt install"

mkdir -p "$fresh/tmp/elsewhere"
for profile in handheld desktop; do
    cli=benchcli_$profile
    [ "$(inside sh -c "command -v $cli")" = "/usr/bin/$cli" ] || package_fail "$cli is not on the PATH"
    # verify from the root folder and from an empty one: the installed data files.
    for folder in / /tmp/elsewhere; do
        inside sh -c "cd $folder && $cli verify" >"$cache/verify.txt" 2>&1 ||
            package_fail "$cli verify in $folder: $(grep -v ': ok$' "$cache/verify.txt" | head)"
        [ "$(tail -n 1 "$cache/verify.txt")" = "$cli: 24 of 24 checkpoints match" ] ||
            package_fail "$cli verify in $folder ended: $(tail -n 1 "$cache/verify.txt")"
    done
    inside sh -c "cd /tmp/elsewhere && $cli run --frames 3 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --json $profile.json" \
        >/dev/null 2>"$cache/run.txt" || package_fail "$cli run: $(tail -n 5 "$cache/run.txt")"
    python3 - "$fresh/tmp/elsewhere/$profile.json" "$profile" "$sources/data" <<'PY' || package_fail "$cli run: wrong results"
import hashlib, json, sys
doc = json.load(open(sys.argv[1]))
assert doc["profile"] == sys.argv[2] and doc["complete"] is True, doc
assert doc["verification"]["result"] == "passed", doc["verification"]
assert [t["frames_drawn"] for t in doc["tests"]] == [3] * 7, doc["tests"]
for name in ("draculf.bin", "bunnybig.3do"):
    assert doc["data_files"][name] == hashlib.sha256(open(sys.argv[3] + "/" + name, "rb").read()).hexdigest(), name
PY
    # With the installed data files away: the folders searched and --data.
    mv "$fresh/usr/share/bench565" "$fresh/usr/share/bench565.away"
    status=0
    inside sh -c "cd /tmp/elsewhere && $cli verify" >/dev/null 2>"$cache/err.txt" || status=$?
    mv "$fresh/usr/share/bench565.away" "$fresh/usr/share/bench565"
    [ "$status" = 1 ] && [ "$(cat "$cache/err.txt")" = "$cli: no data files (draculf.bin, bunnybig.3do) in the current directory (/tmp/elsewhere) nor in /usr/share/bench565; give their folder with --data DIR" ] ||
        package_fail "$cli verify without data files: status $status, '$(cat "$cache/err.txt")'"
    echo "package: $cli from the PATH: verify 24 of 24 in / and in an empty folder, a short run, no data"

    # The launcher: its folder, then the program started in it until it has loaded its data
    # (SDL's dummy video driver: no window); a second start finds the folder made.
    launcher=bench_$profile
    user=/tmp/user-$profile
    folder=$user/.local/share/bench565/$profile
    for start in first second; do
        status=0
        # chroot, env, the launcher and the program follow each other in one process.
        run_until_interrupted "$fresh/usr/lib/bench565/$launcher" 120 "$cache/out.txt" "$cache/err.txt" \
            chroot "$fresh" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$user" SDL_VIDEODRIVER=dummy "$launcher" ||
            status=$?
        [ "$status" = 0 ] && [ ! -s "$cache/err.txt" ] ||
            package_fail "$launcher ($start start): status $status, '$(cat "$cache/err.txt")'"
        [ "$(cd "$fresh$folder" && find . | sort | tr '\n' ' ')" = ". ./bunnybig.3do ./draculf.bin ./results " ] ||
            package_fail "$launcher ($start start): the folder $folder holds $(cd "$fresh$folder" && find . | sort | tr '\n' ' ')"
        for name in draculf.bin bunnybig.3do; do
            [ "$(readlink "$fresh$folder/$name")" = "/usr/share/bench565/$name" ] ||
                package_fail "$launcher: $folder/$name is not a link to the installed file"
        done
        [ -d "$fresh$folder/results" ] || package_fail "$launcher: no folder $folder/results"
    done
    # The XDG folder when set; refusals, each with the launcher's name and status 1. Columns:
    # what is set up or checked first | the environment | what stderr must say.
    while IFS='|' read -r setup environment message; do
        setup=${setup% } environment=${environment# } message=${message# }
        environment=${environment% }
        inside sh -c "$setup" || package_fail "$launcher: cannot set up '$setup'"
        status=0
        # shellcheck disable=SC2086 # the environment column is words
        inside $environment SDL_VIDEODRIVER=none "$launcher" >/dev/null 2>"$cache/err.txt" || status=$?
        [ "$status" = 1 ] && grep -Eq "^$message\$" "$cache/err.txt" ||
            package_fail "$launcher, $environment after '$setup': status $status, '$(cat "$cache/err.txt")'"
    done <<EOF
true | HOME=/tmp/xdg-home XDG_DATA_HOME=/tmp/xdg-$profile | bench565: .*
test -L /tmp/xdg-$profile/bench565/$profile/draculf.bin | HOME=/tmp/xdg-home XDG_DATA_HOME=/tmp/xdg-$profile | bench565: .*
true | HOME= | $launcher: neither XDG_DATA_HOME nor HOME names an absolute folder: nowhere to keep the results
true | HOME=relative XDG_DATA_HOME=relative | $launcher: neither XDG_DATA_HOME nor HOME names an absolute folder: nowhere to keep the results
mkdir -p /tmp/file-$profile && touch /tmp/file-$profile/bench565 | XDG_DATA_HOME=/tmp/file-$profile | $launcher: cannot make the folder /tmp/file-$profile/bench565/$profile/results: Not a directory
mkdir -p /tmp/dir-$profile/bench565/$profile/draculf.bin | XDG_DATA_HOME=/tmp/dir-$profile | $launcher: /tmp/dir-$profile/bench565/$profile/draculf.bin is a folder, where the link to the data file /usr/share/bench565/draculf.bin belongs
EOF
    echo "package: $launcher from the PATH: its folder of links and results/, the program loads its data there, refusals"
done

inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq bench565 >"$cache/remove.log" 2>&1 &&
    inside env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -qq >>"$cache/remove.log" 2>&1 ||
    { tail -n 20 "$cache/remove.log" >&2; package_fail "apt could not remove bench565"; }
if inside dpkg-query -W -f='${db:Status-Status}' bench565 2>/dev/null | grep -qv '^not-installed$'; then
    package_fail "bench565 is still known to dpkg after purge"
fi
rm -f "$fresh/tmp/$(basename "$deb")"
snapshot >"$cache/after.$$"
if ! diff "$cache/before.$$" "$cache/after.$$" >"$cache/left.txt"; then
    package_fail "installing and removing the package changed the system's files: $(head -20 "$cache/left.txt")"
fi
rm -f "$cache/before.$$" "$cache/after.$$"
echo "package: $(basename "$deb") installed with apt into a fresh $codename, removed leaving the system as it was"
