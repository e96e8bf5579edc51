#!/usr/bin/env bash
# scripts/run.sh without a display (DISPLAY and WAYLAND_DISPLAY unset, or empty, and no
# SDL_VIDEODRIVER): it stops with status 1 before setting up or building anything (nothing on
# stdout, where setup and the build report), and its message on stderr says how to run in a
# virtual display and names the companion command.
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
    grep -qF 'xvfb-run -s "-screen 0 1024x768x24" ./scripts/run.sh' "$work/stderr" ||
        fail "display $case: the message does not say how to use xvfb-run: $(cat "$work/stderr")"
    grep -q 'benchcli_desktop run' "$work/stderr" ||
        fail "display $case: the message does not name the companion command: $(cat "$work/stderr")"
    echo "ok: display $case -> status 1 before setup, message: $(head -n1 "$work/stderr")"
done
