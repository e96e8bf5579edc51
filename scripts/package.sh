#!/usr/bin/env bash
# Build the Debian package of both programs, both companion commands and the data files with
# Debian's own tools (dpkg-buildpackage and debhelper, debian/), check it with lintian (no
# errors or warnings but those debian/bench565.lintian-overrides explains) and leave it in dist/:
#   scripts/package.sh amd64|arm64|armhf    -> dist/bench565_<version>_<arch>.deb
# An architecture other than this machine's is cross-built with the cross compilers and the
# target's SDL that scripts/setup.sh cross installs. The version is the sources': the project's
# version in CMakeLists.txt, followed in a git checkout by +git<commits>.<commit>, so that each
# commit's package upgrades the one before, and by the release it is built on, +deb12 or +deb13
# (debian/build-identity.sh), so that packages built on two releases never share a name. The
# maintainer is the builder, DEBFULLNAME and DEBEMAIL (debian/build-identity.sh). Builds in
# build-deb-<arch>/, from a copy of the sources (all but git's folder and the build folders),
# with at most JOBS compilers at once (default: one per core). Installs what it needs first
# (scripts/setup.sh package [cross]).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case "$arch" in
amd64 | arm64 | armhf) ;;
*) echo "usage: $0 amd64|arm64|armhf" >&2; exit 2 ;;
esac
native=$(dpkg --print-architecture)
jobs=${JOBS:-$(nproc)}

if [ "$arch" = "$native" ]; then
    "$root/scripts/setup.sh" package
else
    "$root/scripts/setup.sh" package cross
fi

upstream=$(sed -n 's/^project(bench565 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$upstream" ]; then
    echo "package: no version in $root/CMakeLists.txt (project(bench565 VERSION ...))" >&2
    exit 1
fi
version=$upstream
# The commands report the checkout's version (cmake/version.cmake); a copy of the sources
# without git's history builds commands that say "unknown (no git)".
described=""
date=$(date -R)
if git -C "$root" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    version+="+git$(git -C "$root" rev-list --count HEAD).$(git -C "$root" rev-parse --short=8 HEAD)"
    described=$(cmake -DSOURCE_DIR="$root" -P "$root/cmake/version.cmake")
    date=$(git -C "$root" log -1 --format=%aD)
fi
[[ $described != "unknown (no git)" ]] || described=""
[ -n "$described" ] || echo "package: no git history here: the commands will report the version 'unknown (no git)'"
maintainer=$("$root/debian/build-identity.sh" maintainer)
deb="bench565_$("$root/debian/build-identity.sh" version "$version")_$arch.deb"

work="$root/build-deb-$arch"
source="$work/bench565-$version"
rm -rf "$work"
mkdir -p "$source" "$root/dist"
tar -C "$root" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . |
    tar -C "$source" -xf -
# The target's SDL development files, for a cross build's toolchain file.
if [ -d "$root/build-sysroot" ]; then ln -s "$root/build-sysroot" "$source/build-sysroot"; fi
cat >"$source/debian/changelog" <<CHANGELOG
bench565 ($version) unstable; urgency=medium

  * Built from the sources at ${described:-version $upstream, without git history}.

 -- $maintainer  $date
CHANGELOG

options=(-b -us -uc)
if [ "$arch" != "$native" ]; then
    # The target's SDL development package cannot be installed beside this machine's on
    # Debian 12 (it is not co-installable there): the build uses the copy that setup.sh
    # unpacked instead, so the build dependencies are not checked for the target.
    options+=(-a "$arch" -d)
fi
echo "package: building ${deb%.deb} (maintainer $maintainer) in ${work#"$root"/}"
(cd "$source" && BENCH_SOURCE_VERSION="$described" DEB_BUILD_OPTIONS="parallel=$jobs" \
    dpkg-buildpackage "${options[@]}") >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log" >&2
    echo "package: dpkg-buildpackage failed for $arch (the whole log: $work/build.log)" >&2
    exit 1
}

rm -f "$root"/dist/bench565_*_"$arch".deb
mv "$work/$deb" "$root/dist/$deb"
echo "package: lintian dist/$deb"
lintian --fail-on error,warning --tag-display-limit 0 "$root/dist/$deb"
echo "package: dist/$deb"
