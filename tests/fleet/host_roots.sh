#!/usr/bin/env bash
# The roots of the fleet test's hosts: for each architecture asked for (amd64, arm64, armhf), a
# minimal Debian system of this machine's release, made with debootstrap from the Debian mirror
# that this machine's apt sources name (the foreign ones finished with --second-stage under
# qemu-user-static through binfmt_misc), holding what a user's device has: python3, sudo, the
# package's runtime libraries, python3-apt (the hosts reach no archive), a user "fleet" who may
# use sudo without a password and a user "plain" who may not. Kept in $BENCH565_HOSTS_CACHE
# (default /var/tmp/bench565-hosts), one folder per release and architecture named after the
# SHA-256 of this file (the recipe), so a rerun makes none again and a changed recipe makes them
# anew (the older ones of that release and architecture are removed then). Prints each root's
# folder, one a line. Needs root; status 77 with the reason where it cannot be done here.
#   host_roots.sh ARCH...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/binfmt.sh"
skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "host_roots: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "making the hosts' roots needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null || skip "no debootstrap (scripts/setup.sh test installs it)"

# What every root holds besides debootstrap's minimal system. libsdl1.2debian, libstdc++6 and
# libgcc-s1 are what the package depends on (debian/control: the libraries its programs link).
PACKAGES=python3,python3-apt,sudo,libsdl1.2debian,libstdc++6,libgcc-s1
# The users of the hosts (the test's sshd knows them by the same numbers).
FLEET_UID=64165
PLAIN_UID=64166

cache=${BENCH565_HOSTS_CACHE:-/var/tmp/bench565-hosts}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "/etc/os-release names no release (VERSION_CODENAME)"
recipe=$(sha256sum "$0" | cut -c1-16)

# The mirror of the release in apt's sources: the first URI of a "deb" entry (one-line or
# deb822) whose suites hold the release's own.
mirror() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$file" ] || continue
        awk -v suite="$codename" '$1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /^\[/) i++;
                                               if ($(i + 1) == suite) { print $i; exit } }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        awk -v suite="$codename" 'BEGIN { RS = ""; FS = "\n" }
            { types = uris = suites = ""
              for (i = 1; i <= NF; i++) {
                  if ($i ~ /^Types:/) types = $i; if ($i ~ /^URIs:/) uris = $i; if ($i ~ /^Suites:/) suites = $i }
              if (types ~ /[ \t]deb([ \t]|$)/ && (" " suites " ") ~ ("[ \t]" suite "[ \t]")) {
                  sub(/^URIs:[ \t]*/, "", uris); split(uris, u, /[ \t]+/); print u[1]; exit } }' "$file"
    done
}

# A folder of a root being made, emptied: what the second stage mounted in it first (it is
# left mounted when the making is stopped), deepest first; never deleted through a mount.
remove_build() {
    local mounted
    for mounted in $(awk -v top="$1" '$2 == top || index($2, top "/") == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
    done
    grep -q " $1[/ ]" /proc/mounts || rm -rf --one-file-system "$1" "$1.log"
}

make_root() {
    local arch=$1 dir=$2 url build foreign=()
    url=$(mirror | head -n 1)
    [ -n "$url" ] || fail "apt's sources name no mirror of $codename"
    if [ "$arch" != "$(dpkg --print-architecture)" ]; then
        binfmt_ready "$arch" || skip "$BINFMT_REASON"
        foreign=(--foreign)
    fi
    build=$(mktemp -d "$cache/.build-$codename-$arch.XXXXXX")
    echo "host_roots: making the $codename $arch root from $url ($dir)" >&2
    timeout 1800 debootstrap --variant=minbase --arch="$arch" "${foreign[@]}" --include="$PACKAGES" \
        "$codename" "$build" "$url" >"$build.log" 2>&1 ||
        { tail -n 20 "$build.log" >&2; remove_build "$build"; fail "debootstrap $codename $arch"; }
    if [ ${#foreign[@]} -gt 0 ]; then
        # The second stage runs the root's own programs, under qemu-user.
        timeout 3600 chroot "$build" /debootstrap/debootstrap --second-stage >>"$build.log" 2>&1 || {
            tail -n 20 "$build.log" >&2
            remove_build "$build"
            fail "debootstrap --second-stage $codename $arch"
        }
    fi
    # The users, written straight into the root's files (no program of the root needed).
    echo "fleet:x:$FLEET_UID:$FLEET_UID:fleet host:/home/fleet:/bin/sh" >>"$build/etc/passwd"
    echo "plain:x:$PLAIN_UID:$PLAIN_UID:plain user:/home/plain:/bin/sh" >>"$build/etc/passwd"
    echo "fleet:x:$FLEET_UID:" >>"$build/etc/group"
    echo "plain:x:$PLAIN_UID:" >>"$build/etc/group"
    echo "fleet:*:19000:0:99999:7:::" >>"$build/etc/shadow"
    echo "plain:*:19000:0:99999:7:::" >>"$build/etc/shadow"
    for user in fleet plain; do
        mkdir -m 700 "$build/home/$user"
    done
    chown "$FLEET_UID:$FLEET_UID" "$build/home/fleet"
    chown "$PLAIN_UID:$PLAIN_UID" "$build/home/plain"
    echo "fleet ALL=(ALL:ALL) NOPASSWD: ALL" >"$build/etc/sudoers.d/fleet"
    chmod 440 "$build/etc/sudoers.d/fleet"
    # What debootstrap left behind but the root never needs again.
    rm -rf "$build/var/cache/apt/archives/"*.deb "$build/var/lib/apt/lists/"*_Packages "$build/debootstrap"
    echo "$codename $arch $recipe" >"$build/etc/bench565-host-root"
    chmod 755 "$build"
    # The older recipes' roots of the release and architecture go; then this one is put in place.
    rm -rf --one-file-system "$cache/$codename-$arch-"*
    mv "$build" "$dir"
    mv "$build.log" "$dir.log"
}

mkdir -p "$cache"
chmod 755 "$cache"
# One maker at a time; a second waits and then finds the roots made.
exec 9>"$cache/.lock"
flock 9
# What an earlier maker left when it was stopped (none is making one now: this one has the lock).
for build in "$cache"/.build-*; do
    [ -d "$build" ] && remove_build "$build"
done
for arch in "$@"; do
    case "$arch" in amd64 | arm64 | armhf) ;; *) fail "no root for the architecture $arch (amd64, arm64, armhf)" ;; esac
    dir=$cache/$codename-$arch-$recipe
    [ -f "$dir/etc/bench565-host-root" ] || make_root "$arch" "$dir"
    echo "$dir"
done
