#!/usr/bin/env bash
# Install the Debian packages the project needs. Idempotent: packages already present are
# skipped, and nothing is done when all are there.
#   setup.sh          what building, running and testing need
#   setup.sh data     also the packages that hold the sources of the shipped data files
set -euo pipefail

PACKAGES=(
    # build
    cmake g++ make pkg-config
    # the programs
    libsdl1.2-dev
    # the mesh converter (tools/mesh_3do)
    libassimp-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
    # the benchmarks' yardstick: Mesa's software OpenGL (llvmpipe) off screen
    libosmesa6-dev
    # instruction counts per pixel (benchmarks/instructions.sh)
    valgrind
    # end-to-end tests: a real X server, real key presses, screen capture
    xvfb xdotool x11-apps imagemagick libx11-dev python3
    # tools/palette_texture: picture decoding and resizing, colour quantisation
    libstb-dev libimagequant-dev
    # tools/benchcli: JSON results
    nlohmann-json3-dev
    # scripts/fuzz.sh: Clang with libFuzzer and the sanitizer runtimes; llvm-symbolizer for
    # readable stack traces in its reports
    clang-14 libclang-rt-14-dev llvm-14
)

# Sources of the shipped data files (see README, "Data files").
DATA_PACKAGES=(
    # data/draculf.bin: /usr/share/glmark2/textures/crate-base.png
    # data/bunnybig.3do: /usr/share/glmark2/models/bunny.obj
    glmark2-data
)

for group in "$@"; do
    case "$group" in
    data) PACKAGES+=("${DATA_PACKAGES[@]}") ;;
    *) echo "setup: unknown group '$group' (known: data)" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${PACKAGES[@]}"; do
    # With foreign architectures added, a package may be listed once per architecture.
    if ! dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#PACKAGES[@]} packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
