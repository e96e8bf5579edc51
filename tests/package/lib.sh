# shellcheck shell=bash
# What every package of the project must hold, whatever its architecture. Source it.

# The paths a package installs, besides its folders.
PACKAGE_FILES="/usr/bin/bench_desktop
/usr/bin/bench_handheld
/usr/bin/benchcli_desktop
/usr/bin/benchcli_handheld
/usr/lib/bench565/bench_desktop
/usr/lib/bench565/bench_handheld
/usr/share/bench565/bunnybig.3do
/usr/share/bench565/draculf.bin
/usr/share/doc/bench565/changelog.gz
/usr/share/doc/bench565/copyright
/usr/share/man/man1/bench_desktop.1.gz
/usr/share/man/man1/bench_handheld.1.gz
/usr/share/man/man1/benchcli_desktop.1.gz
/usr/share/man/man1/benchcli_handheld.1.gz"

package_fail() { echo "FAIL: $*" >&2; exit 1; }

# check_package DEB ARCH SOURCES: the package's fields (its name, ARCH, the version of the
# sources in SOURCES, a dependency on SDL 1.2 computed from the binaries), its files, and its
# data files byte for byte the shipped ones.
check_package() {
    local deb=$1 arch=$2 sources=$3 field upstream version release depends files
    [ -f "$deb" ] || package_fail "no package $deb"
    [ "$(dpkg-deb -f "$deb" Package)" = bench565 ] || package_fail "$deb: not the bench565 package"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || package_fail "$deb: not for $arch"
    upstream=$(sed -n 's/^project(bench565 VERSION \([0-9.]*\).*/\1/p' "$sources/CMakeLists.txt")
    version=$(dpkg-deb -f "$deb" Version)
    # built on this machine's release, whose name ends the version (+deb12)
    release=$("$sources/debian/build-identity.sh" version "")
    [[ $version =~ ^${upstream//./\\.}(\+git[0-9]+\.[0-9a-f]{8})?${release//+/\\+}$ ]] ||
        package_fail "$deb: version $version is not the sources' $upstream built on this release ($release)"
    [ "$(basename "$deb")" = "bench565_${version}_$arch.deb" ] || package_fail "$deb: not named by its version"
    depends=$(dpkg-deb -f "$deb" Depends)
    for field in libc6 'libstdc\+\+6' 'libsdl1\.2debian|libsdl1\.2-compat'; do
        grep -Eq "(^|, )($field) \(>= [^)]+\)" <<<"$depends" ||
            package_fail "$deb: Depends '$depends' has no versioned $field"
    done
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
    [ "$files" = "$PACKAGE_FILES" ] || package_fail "$deb: files differ from the expected ones:
$(diff <(echo "$PACKAGE_FILES") <(echo "$files"))"
    local unpacked name
    unpacked=$(mktemp -d)
    dpkg-deb -x "$deb" "$unpacked"
    for name in draculf.bin bunnybig.3do; do
        cmp -s "$sources/data/$name" "$unpacked/usr/share/bench565/$name" ||
            { rm -rf "$unpacked"; package_fail "$deb: $name is not the shipped file"; }
    done
    rm -rf "$unpacked"
}
