#!/usr/bin/env bash
# Install the Debian packages the project needs, by group. Idempotent: packages already
# present are skipped, and nothing is done when all are there.
#   setup.sh [run]    building and running the two programs and the companion commands, and
#                     xvfb-run, which the programs suggest when there is no display
#   setup.sh report   also what programs/report/report.py draws its pages with: matplotlib and
#                     Pillow for Debian's python3
#   setup.sh test     also everything the test command uses: GoogleTest, Google Benchmark,
#                     Xvfb and the screen tools, valgrind, Clang for fuzzing, the converters'
#                     libraries, OSMesa for the benchmarks' yardstick, the report group and
#                     Chromium, which opens a report in the tests; strace, which watches
#                     the tests' file writes; Ansible and the SSH server and client the fleet
#                     playbook is tested with; and Debian's
#                     sdl12-compat (the SDL 1.2 API over SDL 2), unpacked into
#                     build/sdl12-compat/ beside the classic library, not installed over it
#   setup.sh data     also the packages that hold the sources of the shipped data files
#   setup.sh cross    also what cross-building for 64-bit ARM (aarch64) and 32-bit ARM
#                     hard-float (armhf) and running the results under qemu-user need
#   setup.sh package  also Debian's packaging tools and lintian (scripts/package.sh),
#                     mmdebstrap for the tests that install the package into a fresh system,
#                     and debootstrap and qemu-user-static for the fleet test's ARM hosts
# Groups can be combined (setup.sh test cross); run is always included.
#   setup.sh --check GROUP...  install nothing: when a package is missing, one line that names
#                     the missing ones and the setup.sh command that installs them, status 1
# It says what it does before it does it: the architectures it adds (cross), the packages it
# installs, and the installed packages that installing them upgrades. For a user without sudo,
# it installs nothing and prints what to run as root instead (status 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Building and running: the programs need SDL 1.2, the companion commands a JSON library.
# The programs started without a display suggest xvfb-run, which needs xauth.
RUN_PACKAGES=(
    cmake g++ make pkg-config
    libsdl1.2-dev
    nlohmann-json3-dev
    xvfb xauth
)

# The report tool: charts drawn by matplotlib, results screens converted by Pillow.
REPORT_PACKAGES=(
    python3 python3-matplotlib python3-pil
)

TEST_PACKAGES=(
    # unit tests and benchmarks
    libgtest-dev libbenchmark-dev
    # the benchmarks' yardstick: Mesa's software OpenGL (llvmpipe) off screen
    libosmesa6-dev
    # instruction counts per pixel (benchmarks/instructions.sh), memcheck runs
    valgrind
    # end-to-end tests: a real X server, real key presses, screen capture
    xvfb xdotool x11-apps imagemagick libx11-dev python3
    # the data converters, built and tested with the rest: converters/mesh_3do reads meshes with
    # Assimp; converters/palette_texture decodes, resizes and quantises pictures
    libassimp-dev libstb-dev libimagequant-dev
    # scripts/fuzz.sh: Clang with libFuzzer and the sanitizer runtimes; llvm-symbolizer for
    # readable stack traces in its reports. The release's default Clang (unversioned names),
    # whichever version that is
    clang libclang-rt-dev llvm
    # the programs and the companion commands also run against sdl12-compat (unpacked below),
    # which needs SDL 2
    libsdl2-2.0-0
    # the report tool's tests open a page in headless Chromium
    "${REPORT_PACKAGES[@]}" chromium
    # the tests watch the system calls of every file write (fsync before rename)
    strace
    # the fleet playbook's test: Ansible drives hosts in network namespaces (ip), each with its
    # own sshd
    ansible-core openssh-server openssh-client iproute2
)

# Sources of the shipped data files (see README, "Data files").
DATA_PACKAGES=(
    # data/draculf.bin: /usr/share/glmark2/textures/crate-base.png
    # data/bunnybig.3do: /usr/share/glmark2/models/bunny.obj
    glmark2-data
)

# The Debian package (scripts/package.sh): Debian's packaging tools and lintian; mmdebstrap
# makes the fresh system the tests install the package into. The fleet test installs the three
# packages on hosts of their architectures (tests/fleet/arch_hosts_test.sh): debootstrap makes
# their roots, and qemu-user-static runs the ARM ones through binfmt_misc (its entries, in
# /usr/lib/binfmt.d/, name a static interpreter, which works inside a chroot). On Debian 13
# qemu-user-static is a transitional package for qemu-user (static there) and qemu-user-binfmt,
# which holds those entries; it installs both.
PACKAGE_PACKAGES=(
    build-essential debhelper dpkg-dev lintian mmdebstrap
    debootstrap qemu-user-static
)

# Cross builds: Debian's cross compilers, the targets' libraries from multiarch, and qemu-user
# to run the results. libsdl1.2-dev cannot be installed for a second architecture beside the
# host's (it is not multiarch co-installable), so only its runtime library is installed for the
# targets; the target's development package is fetched and unpacked into build-sysroot/ below.
CROSS_ARCHES=(arm64 armhf)
CROSS_PACKAGES=(
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
    libsdl1.2debian:arm64 libsdl1.2debian:armhf
    libgtest-dev:arm64 libgtest-dev:armhf
    qemu-user
)

check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
PACKAGES=("${RUN_PACKAGES[@]}")
cross=0
test=0
for group in "$@"; do
    case "$group" in
    run) ;;
    report) PACKAGES+=("${REPORT_PACKAGES[@]}") ;;
    test) test=1; PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    data) PACKAGES+=("${DATA_PACKAGES[@]}") ;;
    cross) cross=1; PACKAGES+=("${CROSS_PACKAGES[@]}") ;;
    package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
    *) echo "setup: unknown group '$group' (known: run, report, test, data, cross, package)" >&2; exit 2 ;;
    esac
done

# How this run gets root: it is root, or through sudo; neither for a user without sudo.
SUDO=""
can_root=1
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null; then SUDO="sudo"; else can_root=0; fi
fi

# apt's package lists are read again whenever they may be stale: after an architecture was
# added (the lists then lack that architecture's packages), and before installing or
# downloading anything when they were not read in this run (without root, never: downloads
# use the lists as they are).
# Another apt or dpkg run (an unattended upgrade, a second setup) may hold the locks: wait for
# it, up to 15 minutes, rather than fail at once.
APT_WAIT=(-o DPkg::Lock::Timeout=900)
lists_fresh=0
refresh_lists() {
    if [ $lists_fresh = 0 ] && [ $can_root = 1 ]; then $SUDO apt-get "${APT_WAIT[@]}" update -qq; lists_fresh=1; fi
}

# What is missing: the cross targets' architectures that dpkg does not know yet, and the
# packages not installed. A name without an architecture means the host's (with foreign
# architectures added, dpkg would otherwise answer for every architecture);
# architecture-independent packages answer only to the plain name.
new_arches=()
if [ $cross = 1 ]; then
    foreign=$(dpkg --print-foreign-architectures)
    for arch in "${CROSS_ARCHES[@]}"; do
        if ! grep -qx "$arch" <<<"$foreign"; then new_arches+=("$arch"); fi
    done
fi
native=$(dpkg --print-architecture)
package_status() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
missing=()
for package in "${PACKAGES[@]}"; do
    status=""
    if [[ $package != *:* ]]; then status=$(package_status "$package:$native"); fi
    if [ -z "$status" ]; then status=$(package_status "$package"); fi
    # (a package of two groups is named once)
    if [ "$status" != "installed" ] && [[ " ${missing[*]} " != *" $package "* ]]; then missing+=("$package"); fi
done

groups=$*
if [ $check = 1 ]; then
    if [ ${#missing[@]} -gt 0 ]; then
        echo "setup: missing Debian packages (${missing[*]}): run ./scripts/setup.sh ${groups:-run} first" >&2
        exit 1
    fi
    exit 0
fi
if [ ${#missing[@]} -gt 0 ] && [ $can_root = 0 ]; then
    as_root=""
    for arch in "${new_arches[@]}"; do as_root+="dpkg --add-architecture $arch && "; done
    as_root+="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    cat >&2 <<EOF
setup: not root and no sudo, so nothing is installed; missing Debian packages: ${missing[*]}
setup: as root (su -), run: $as_root; then run ./scripts/setup.sh ${groups:-run} again
EOF
    exit 1
fi

if [ ${#new_arches[@]} -gt 0 ]; then
    echo "setup: adding the architectures ${new_arches[*]} to dpkg (dpkg --add-architecture), for the cross targets' libraries"
    for arch in "${new_arches[@]}"; do $SUDO dpkg --add-architecture "$arch"; done
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#PACKAGES[@]} packages present"
else
    refresh_lists
    # What apt will do, said first: the packages it installs, and the installed packages it
    # upgrades to match them (a target's libc6 brings the host's to the same version).
    plan=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>&1) || {
        echo "$plan" >&2
        echo "setup: apt cannot install ${missing[*]}" >&2
        exit 1
    }
    new=$(awk '$1 == "Inst" && $3 !~ /^\[/' <<<"$plan" | wc -l)
    upgraded=$(awk '$1 == "Inst" && $3 ~ /^\[/' <<<"$plan" | wc -l)
    echo "setup: installing ${missing[*]} ($new packages with what they need)"
    if [ "$upgraded" -gt 0 ]; then
        echo "setup: this also upgrades $upgraded installed packages to match: $(awk '
            $1 == "Inst" && $3 ~ /^\[/ { gsub(/[][]/, "", $3); sub(/^\(/, "", $4); printf "%s%s %s -> %s", sep, $2, $3, $4; sep = ", " }' <<<"$plan")"
    fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# unpack_package DIR PACKAGE=VERSION...: download Debian packages and unpack their files into
# DIR (emptied first), without installing them.
unpack_package() {
    local dir=$1 deb
    shift
    rm -rf "$dir" && mkdir -p "$dir"
    # As root, apt would download as its own user, who cannot write into the checkout.
    local sandbox=()
    if [ "$(id -u)" = 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
    (cd "$dir" && apt-get download -qq "${sandbox[@]}" "$@")
    for deb in "$dir"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
    rm "$dir"/*.deb
}

# The targets' SDL development files (headers, pkg-config file, link library), unpacked from
# Debian's libsdl1.2-dev for each target into build-sysroot/<triplet>/, of the same version as
# the installed runtime library. The link library points at that runtime library.
if [ $cross = 1 ]; then
    for arch in "${CROSS_ARCHES[@]}"; do
        case "$arch" in
        arm64) triplet=aarch64-linux-gnu ;;
        armhf) triplet=arm-linux-gnueabihf ;;
        esac
        version=$(dpkg-query -W -f='${Version}' "libsdl1.2debian:$arch")
        dir="$root/build-sysroot/$triplet"
        if [ "$(cat "$dir/.version" 2>/dev/null)" = "$version" ]; then continue; fi
        echo "setup: unpacking libsdl1.2-dev:$arch $version into ${dir#"$root"/}"
        refresh_lists
        unpack_package "$dir" "libsdl1.2-dev:$arch=$version"
        # The link library's chain of links (one, or two on Debian 13) ends at the runtime
        # library, which is the installed one's.
        library=$(basename "$(readlink -f "$dir/usr/lib/$triplet/libSDL.so")")
        ln -sfn "/usr/lib/$triplet/$library" "$dir/usr/lib/$triplet/libSDL.so"
        # Its pkg-config file names the folders by the prefix (Debian 12) or by absolute paths
        # (Debian 13): both are moved into the unpacked copy.
        sed -i -e "s|^prefix=/usr\$|prefix=$dir/usr|" -e "s|^libdir=/usr/|libdir=$dir/usr/|" \
            -e "s|^includedir=/usr/|includedir=$dir/usr/|" \
            "$dir/usr/lib/$triplet/pkgconfig/sdl.pc"
        echo "$version" >"$dir/.version"
    done
fi

# sdl12-compat, the SDL 1.2 API over SDL 2, from Debian's libsdl1.2-compat unpacked into
# build/sdl12-compat/: the tests run the programs against it with LD_LIBRARY_PATH set to
# its folder. Installing the package would replace the classic library for the whole system.
if [ $test = 1 ]; then
    dir="$root/build/sdl12-compat"
    candidate() { apt-cache policy libsdl1.2-compat | sed -n 's/^ *Candidate: //p'; }
    version=$(candidate)
    if [ "$(cat "$dir/.version" 2>/dev/null)" != "$version" ]; then
        refresh_lists
        version=$(candidate)
        if [ -z "$version" ] || [ "$version" = "(none)" ]; then
            echo "setup: apt knows no libsdl1.2-compat package" >&2
            exit 1
        fi
        echo "setup: unpacking libsdl1.2-compat $version into ${dir#"$root"/}"
        unpack_package "$dir" "libsdl1.2-compat=$version"
        # Where sdl12-compat is the release's own SDL 1.2 (Debian 13), libsdl1.2-compat holds
        # only links to the library in libsdl1.2debian, made from the same sources: that too.
        library=$(compgen -G "$dir/usr/lib/*/sdl12-compat/libSDL-1.2.so.0" | head -n 1 || true)
        if [ -z "$library" ] || [ ! -e "$library" ]; then
            echo "setup: unpacking libsdl1.2debian $version beside it, which holds the library"
            unpack_package "$dir" "libsdl1.2-compat=$version" "libsdl1.2debian=$version"
        fi
        echo "$version" >"$dir/.version"
    fi
fi
