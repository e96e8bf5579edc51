#!/usr/bin/env bash
# The installed program started by its launcher without a display: in a fake install (the
# build's program and data files over the installed folders, in a mount namespace of its own,
# in_fake_install.sh), from an empty folder, with no display and no driver asked for, the
# program stops with status 1 and advice that names the launcher, not the installed program
# (which, started from elsewhere, finds no data files). The advice is then followed as written,
# with a display (a real Xvfb) in place of the one xvfb-run makes: the program runs, still in
# its first intro after 3 s, with nothing on stderr. Skipped (77) where no mount namespace can
# be made.
#   launcher_no_display.sh LAUNCHER PROGRAM DATA_DIR
set -uo pipefail
launcher=$(realpath -- "$1") built=$(realpath -- "$2") data_dir=$(realpath -- "$3")
name=$(basename "$launcher")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

program=$(sed -n 's/^program=//p' "$launcher")
data=$(sed -n 's/^data=//p' "$launcher")
case "$program:$data" in /*:/*) ;; *) fail "$launcher names no installed program and data folder" ;; esac
mkdir -p "$work/programs" "$work/data" "$work/elsewhere" "$work/home" "$work/overlays" "$work/bin"
cp "$built" "$work/programs/$(basename "$program")"
cp "$data_dir/draculf.bin" "$data_dir/bunnybig.3do" "$work/data/"
cp "$launcher" "$work/bin/$name"
in_install() {
    rm -rf "$work/overlays" && mkdir "$work/overlays"
    timeout 120 "$here/in_fake_install.sh" "$work/overlays" "$(dirname "$program")=$work/programs" \
        "$data=$work/data" -- "$@"
}

# No display, no driver asked for: the advice names the launcher.
got=0
(cd "$work/elsewhere" && in_install env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" SDL_FBDEV=/nonexistent \
    "$name" </dev/null) >"$work/out.txt" 2>"$work/err.txt" || got=$?
[ "$got" = 77 ] && { cat "$work/out.txt"; exit 77; }
[ "$got" = 1 ] || fail "status $got without a display, expected 1: $(cat "$work/err.txt")"
advice='xvfb-run -s "-screen 0 1024x768x24" '"$name"' (or set SDL_VIDEODRIVER'
grep -qF "$advice" "$work/err.txt" || fail "the advice does not name the launcher: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "more than the one line of advice: $(cat "$work/err.txt")"
echo "ok: without a display -> '$(cat "$work/err.txt")', status 1"

# The advice as written, from the same folder, with a display: the program runs.
# Xvfb picks a free display itself and writes its number: tests running at once never share one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
n=""
for _ in $(seq 200); do
    n=$(tr -dc 0-9 <"$work/display")
    [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || { xvfb=""; break; }
    sleep 0.05
done
[ -n "$n" ] || { [ -z "$xvfb" ] || kill "$xvfb"; xvfb=""; }
[ -n "$xvfb" ] || fail "could not start Xvfb: $(cat "$work/xvfb.log")"
command=${advice#xvfb-run -s \"-screen 0 1024x768x24\" }
command=${command% (or set SDL_VIDEODRIVER}
got=0
(cd "$work/elsewhere" && in_install env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" DISPLAY=":$n" \
    timeout -k 5 3 $command </dev/null) >"$work/out.txt" 2>"$work/err.txt" || got=$?
[ "$got" = 124 ] || fail "the advice as written ($command): status $got, expected it running after 3 s: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "the advice as written ($command): $(cat "$work/err.txt")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the program wrote into the folder it was started from"
echo "ok: '$command' from another folder, with a display -> running after 3 s"
