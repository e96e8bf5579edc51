#!/usr/bin/env bash
# Set up, build and run the desktop benchmark in a window. The programs read their data
# files from the current directory, so they are started in build/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/build/run"
exec ./bench_desktop
