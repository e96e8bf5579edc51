#!/usr/bin/env bash
# Measures the instruction figures of docs/measured-work.md again and compares them with the
# page (benchmarks/compare_figures.py: within 2 %), so that a change to the measured code or
# the timed loop that moves them is caught with the page still showing the old ones:
# instructions and reads by valgrind (benchmarks/instructions.sh, BUILD_DIR's programs and
# benchmarks) and guest instructions under qemu-user (benchmarks/guest_instructions.sh, each
# ARCH=RUN_DIR given; the page's guest table has a column for x86_64, aarch64 and armhf, so
# all three are needed to check it; not checked where qemu-user takes no plugins, as on Debian
# 13). Counts, never times: the result does not depend on the
# machine's speed or load.
#   benchmarks/check_figures.sh BUILD_DIR [ARCH=RUN_DIR...]
#   benchmarks/check_figures.sh build x86_64=build/run aarch64=build-aarch64/run armhf=build-armhf/run
# Status 0 when every figure agrees, 1 when one does not (each named, with the page's value and
# the measured one), or the measuring failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [ARCH=RUN_DIR...]" >&2; exit 2; }
build=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tables=("$work/instructions.md")
# valgrind's counts and qemu's at once: neither depends on the other's load.
"$root/benchmarks/instructions.sh" "$build" >"$work/instructions.md" &
valgrind=$!
if [ $# -gt 0 ]; then
    status=0
    "$root/benchmarks/guest_instructions.sh" "$@" >"$work/guest.md" || status=$?
    if [ "$status" = 77 ]; then
        echo "check_figures: the guest instructions are not checked on this machine (its qemu-user takes no plugins); valgrind's are"
    elif [ "$status" != 0 ]; then
        wait "$valgrind" || true
        exit 1
    else
        tables+=("$work/guest.md")
    fi
fi
wait "$valgrind"
for table in "${tables[@]}"; do
    echo "check_figures: measured:"
    cat "$table"
done
/usr/bin/python3 "$root/benchmarks/compare_figures.py" "$root/docs/measured-work.md" "${tables[@]}"
echo "check_figures: the figures of docs/measured-work.md agree with the measured ones (within 2 %)"
