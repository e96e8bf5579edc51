#!/usr/bin/env bash
# Install every Debian package the project needs to build, run and test. Idempotent:
# packages already present are skipped, and nothing is done when all are there.
set -euo pipefail

PACKAGES=(
    # build
    cmake g++ make pkg-config
    # the programs
    libsdl1.2-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
    # end-to-end tests: a real X server, real key presses, screen capture
    xvfb xdotool x11-apps imagemagick libx11-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != "installed" ]; then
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
