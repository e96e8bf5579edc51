#!/usr/bin/env bash
# scripts/run.sh without a display (DISPLAY and WAYLAND_DISPLAY unset, or empty, and no
# SDL_VIDEODRIVER): it stops with status 1 before setting up or building anything (nothing on
# stdout, where setup and the build report), and its message on stderr offers the companion
# command's run in memory, ./scripts/run.sh --headless.
# Usage: run_without_display.sh RUN_SH
set -euo pipefail
RUN_SH=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for case in unset empty; do
    if [ "$case" = unset ]; then
        environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
    else
        environment=(env DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=)
    fi
    status=0
    "${environment[@]}" timeout -k 5 60 "$RUN_SH" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" = 1 ] || fail "display $case: status $status, expected 1: $(cat "$work/stdout" "$work/stderr")"
    [ ! -s "$work/stdout" ] || fail "display $case: run.sh went on to set up or build: $(cat "$work/stdout")"
    grep -q '^run.sh: no display ' "$work/stderr" || fail "display $case: no message: $(cat "$work/stderr")"
    # An invisible display would hold the program on a results screen nobody can end.
    ! grep -q 'xvfb-run' "$work/stderr" ||
        fail "display $case: the message sends the user into an invisible display: $(cat "$work/stderr")"
    grep -qx '    ./scripts/run.sh --headless' "$work/stderr" && grep -q 'benchcli_desktop run' "$work/stderr" ||
        fail "display $case: the message does not offer the companion's headless run: $(cat "$work/stderr")"
    echo "ok: display $case -> status 1 before setup, message: $(head -n1 "$work/stderr")"
done
# Its own arguments: --help says what it does, anything but --headless first is refused; both
# before setting up or building.
status=0
timeout -k 5 60 "$RUN_SH" --help >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" = 0 ] && grep -q -- '--headless \[OPTIONS\]' "$work/stdout" || fail "--help: status $status: $(cat "$work/stdout")"
status=0
timeout -k 5 60 "$RUN_SH" --frames 3 >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" = 2 ] && [ ! -s "$work/stdout" ] && grep -q "^run.sh: unknown argument '--frames'" "$work/stderr" ||
    fail "an unknown argument: status $status: $(cat "$work/stdout" "$work/stderr")"
echo "ok: --help -> the usage; an unknown argument -> status 2 before setup"
