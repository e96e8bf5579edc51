#!/usr/bin/env bash
# Guest instructions per pixel (per frame for the bunny) of every test of the handheld profile,
# for the same sources built for x86-64, aarch64 or armhf, counted under qemu-user by a plugin
# (benchmarks/guest_icount.c, built here with the host's C compiler): valgrind runs only this
# machine's code, qemu any of the three. Each test is drawn as a worker process of the
# companion's run draws it (the timed loop in one process, one pass), over FRAMES and over
# 3 x FRAMES frames; the difference, divided by the 2 x FRAMES frames between them, is the cost
# of a frame with the timed loop's own work (what valgrind's counts by draw function leave
# out), so that the three architectures are compared on what a device runs. The counts do not
# depend on the machine's speed or load.
#   benchmarks/guest_instructions.sh ARCH=RUN_DIR...    (FRAMES=4 by default)
#   benchmarks/guest_instructions.sh x86_64=build/run aarch64=build-aarch64/run armhf=build-armhf/run
# ARCH is x86_64, aarch64 or armhf; RUN_DIR holds its benchcli_handheld. The ARM targets'
# libraries come from multiarch (scripts/setup.sh cross). One table, a column per ARCH, its first
# column naming this machine's Debian release, whose compilers made the programs. Status 77, with
# the reason, where qemu-user takes no plugins (Debian 13's is built without them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 ARCH=RUN_DIR... (ARCH: x86_64, aarch64, armhf)" >&2; exit 2; }
frames=${FRAMES:-4}
case "$frames" in '' | *[!0-9]* | 0) echo "guest_instructions: FRAMES '$frames': a whole number from 1" >&2; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$root/data
texture=$(sha256sum "$data/draculf.bin" | cut -d' ' -f1)
model=$(sha256sum "$data/bunnybig.3do" | cut -d' ' -f1)

# plugin QEMU: the counting plugin built for that qemu, whose plugin interface changed with
# version 9 (see guest_icount.c); its path.
plugin() {
    local major api=2
    major=$("$1" --version | sed -n '1s/.*version \([0-9]*\)\..*/\1/p')
    [ -n "$major" ] || { echo "guest_instructions: cannot tell $1's version" >&2; exit 1; }
    [ "$major" -ge 9 ] || api=1
    [ -f "$work/icount$api.so" ] ||
        cc -shared -fPIC -O2 -DGUEST_ICOUNT_API=$api "$root/benchmarks/guest_icount.c" -o "$work/icount$api.so"
    echo "$work/icount$api.so"
}

# count ARCH CLI TEST-INDEX FRAMES -> the guest instructions of one worker process drawing them
count() {
    local arch=$1 cli=$2 status=0 n qemu
    case "$arch" in
    x86_64) qemu=(qemu-x86_64) ;;
    aarch64) qemu=(qemu-aarch64 -L /) ;;
    armhf) qemu=(qemu-arm -L /) ;;
    esac
    "${qemu[@]}" -plugin "$(plugin "${qemu[0]}")" -d plugin "$cli" run --worker 0 --tests "$3" --frames "$4" --repeat 1 \
        --min-seconds 0 --data "$data" --progress 1,0,0 --texture-sha256 "$texture" --model-sha256 "$model" \
        >"$work/out" 2>"$work/err" || status=$?
    n=$(sed -n 's/^guest_instructions=\([0-9]*\)$/\1/p' "$work/err" | tail -n 1)
    if [ "$status" != 0 ] || [ -z "$n" ]; then
        echo "guest_instructions: $arch test $3, $4 frames: status $status, no count: $(tail -n 5 "$work/err")" >&2
        exit 1
    fi
    echo "$n"
}

arches=() clis=()
for pair in "$@"; do
    arch=${pair%%=*} dir=${pair#*=}
    [ "$pair" != "$arch" ] || arch=""
    case "$arch" in
    x86_64) qemu=qemu-x86_64 ;;
    aarch64) qemu=qemu-aarch64 ;;
    armhf) qemu=qemu-arm ;;
    *) echo "guest_instructions: '$pair': ARCH=RUN_DIR, ARCH x86_64, aarch64 or armhf" >&2; exit 2 ;;
    esac
    [ -x "$dir/benchcli_handheld" ] ||
        { echo "guest_instructions: no program $dir/benchcli_handheld for $arch (build it first)" >&2; exit 1; }
    command -v "$qemu" >/dev/null || { echo "guest_instructions: no $qemu for $arch (scripts/setup.sh cross)" >&2; exit 1; }
    # Debian 13's qemu-user is built without plugins: nothing can be counted with it.
    "$qemu" -h | grep -q '^-plugin ' ||
        { echo "guest_instructions: this $qemu takes no plugins (-plugin): no guest instructions can be counted with it" >&2; exit 77; }
    arches+=("$arch") clis+=("$dir/benchcli_handheld")
done

tests=(renderFill renderPlasma renderRotozoomer renderRotozoomerNear renderRotozoomerFar renderRadialBlur renderBunny)
pixels=$((320 * 240))
# The counts depend on the compilers, so the table names the release whose compilers made them.
release=$(. /etc/os-release && echo "Debian ${VERSION_ID:-${VERSION_CODENAME:-unknown}}")
header="| draw function ($release) |" rule="|---|"
for arch in "${arches[@]}"; do header+=" $arch guest instructions |" rule+="---|"; done
echo "$header unit |"
echo "$rule---|"
for index in "${!tests[@]}"; do
    row="| ${tests[$index]} |"
    for i in "${!arches[@]}"; do
        one=$(count "${arches[$i]}" "${clis[$i]}" "$index" "$frames")
        three=$(count "${arches[$i]}" "${clis[$i]}" "$index" $((3 * frames)))
        if [ "${tests[$index]}" = renderBunny ]; then
            row+=" $(awk -v d=$((three - one)) -v n=$((2 * frames)) 'BEGIN { printf "%.0f", d / n }') |"
        else
            row+=" $(awk -v d=$((three - one)) -v n=$((2 * frames)) -v p=$pixels 'BEGIN { printf "%.2f", d / n / p }') |"
        fi
    done
    if [ "${tests[$index]}" = renderBunny ]; then echo "$row per frame |"; else echo "$row per pixel |"; fi
done
