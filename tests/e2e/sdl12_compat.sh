#!/usr/bin/env bash
# The companion command against another SDL 1.2 library (sdl12-compat), found through
# LD_LIBRARY_PATH, which must name the folder E2E_SDL_LIBRARY_DIR:
#   verify  the checkpoint pictures match (status 0)
#   window  run --window --frames 5 (each test's frames drawn once) in a real window under
#           Xvfb: status 0 and a row for each test; then without a display the same run stops
#           with the no-display message
# Usage: sdl12_compat.sh verify|window BENCHCLI PROFILE DATA_DIR
set -u
MODE=$1
BENCHCLI=$2
PROFILE=$3
DATA=$4
. "$(dirname "$0")/lib.sh"
[ -n "${E2E_SDL_LIBRARY_DIR:-}" ] || { echo "FAIL: E2E_SDL_LIBRARY_DIR is not set" >&2; exit 1; }
e2e_size "$PROFILE"
e2e_check_sdl_library "$BENCHCLI"

case "$MODE" in
verify)
    E2E_WORK=$(mktemp -d)
    trap 'rm -rf "$E2E_WORK"' EXIT
    (cd "$E2E_WORK" && timeout -k 5 600 "$BENCHCLI" verify --data "$DATA" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr")
    status=$?
    [ "$status" = 0 ] || e2e_fail "verify: status $status: $(cat "$E2E_WORK/stdout" "$E2E_WORK/stderr")"
    echo "ok: verify -> $(grep checkpoints "$E2E_WORK/stdout")"
    ;;
window)
    e2e_setup
    (cd "$E2E_WORK" && timeout -k 5 600 "$BENCHCLI" run --window --frames 5 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 \
        --data "$DATA" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr")
    status=$?
    [ "$status" = 0 ] || e2e_fail "run --window: status $status: $(cat "$E2E_WORK/stdout" "$E2E_WORK/stderr")"
    for name in "Blitting Test" "Plasma" "Rotozoomer" "Rotozoomer Near" "Rotozoomer Far" "Radial Blur" "3D Bunny"; do
        grep -q "^[0-6] $name  *5 " "$E2E_WORK/stdout" ||
            e2e_fail "run --window: no row for $name with 5 frames: $(cat "$E2E_WORK/stdout")"
    done
    echo "ok: run --window --frames 5 under Xvfb -> status 0, seven rows of 5 frames"
    # Without XDG_RUNTIME_DIR too: SDL 2's Wayland library says nothing of it, and the empty
    # folder SDL started with is gone.
    mkdir "$E2E_WORK/tmp"
    (cd "$E2E_WORK" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR TMPDIR="$E2E_WORK/tmp" \
        timeout -k 5 60 "$BENCHCLI" run --window --frames 5 --data "$DATA" </dev/null >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr")
    status=$?
    [ "$status" = 1 ] || e2e_fail "run --window without a display: status $status, expected 1"
    grep -q "^$(basename "$BENCHCLI"): no display: SDL fell back to its \"" "$E2E_WORK/stderr" ||
        e2e_fail "run --window without a display: $(cat "$E2E_WORK/stderr")"
    ! grep -qv "^$(basename "$BENCHCLI"): " "$E2E_WORK/stderr" ||
        e2e_fail "run --window without a display: a line not of the command: $(cat "$E2E_WORK/stderr")"
    [ -z "$(ls -A "$E2E_WORK/tmp")" ] || e2e_fail "run --window left $(ls -A "$E2E_WORK/tmp") in TMPDIR"
    echo "ok: run --window without a display -> '$(grep 'no display' "$E2E_WORK/stderr")', status 1"
    ;;
*) e2e_fail "unknown mode $MODE" ;;
esac
