#!/usr/bin/env bash
# The installed programs' launcher as the build configures it (build/launcher/bench_PROFILE),
# run against a fake install: a stand-in for the program that prints the folder it was
# started in and its arguments, and stand-in data files, in test folders over the installed
# ones in a mount namespace of its own (in_fake_install.sh). Where none can be made (no root, a
# chroot), a copy of the launcher whose two installed paths name the test folders is run
# instead: the same script but for those two lines. The program starts in the user's folder for it (under XDG_DATA_HOME, else
# ~/.local/share), made with links to the installed data files and results/, again on a
# second start, with its arguments unchanged; never in the folder the launcher was started from.
# A data file of the user's own in the folder is kept as it is and used, and the launcher says so.
#   launcher_user_folder.sh LAUNCHER PROFILE
set -uo pipefail
launcher=$(realpath -- "$1") profile=$2
launcher_name=$(basename "$launcher")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(realpath -- "$work")
fail() { echo "FAIL: $*" >&2; exit 1; }

program=$(sed -n 's/^program=//p' "$launcher")
data=$(sed -n 's/^data=//p' "$launcher")
case "$program:$data" in /*:/*) ;; *) fail "$launcher names no installed program and data folder ('$program', '$data')" ;; esac
mkdir -p "$work/programs" "$work/data" "$work/elsewhere"
printf '#!/bin/sh\npwd -P\nfor a in "$@"; do echo "argument $a"; done\n' >"$work/programs/$(basename "$program")"
chmod +x "$work/programs/$(basename "$program")"
echo "stand-in texture" >"$work/data/draculf.bin"
echo "stand-in mesh" >"$work/data/bunnybig.3do"
run_launcher() {  # the launcher with its arguments, over the fake install
    timeout 120 "$here/in_fake_install.sh" "$work/overlays" "$(dirname "$program")=$work/programs" \
        "$data=$work/data" -- "$@"
}
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "no mount namespace here: a copy of the launcher with the test folders for the installed ones"
    sed -e "s#^program=.*#program=$work/programs/$(basename "$program")#" -e "s#^data=.*#data=$work/data#" \
        "$launcher" >"$work/launcher"
    chmod +x "$work/launcher"
    grep -q "^program=$work/programs/" "$work/launcher" && grep -q "^data=$work/data$" "$work/launcher" ||
        fail "the launcher's copy does not name the test folders"
    launcher=$work/launcher data=$work/data
    run_launcher() { timeout 120 "$@"; }
fi

# Columns: the environment | the folder the program must start in.
cases="HOME=$work/home | $work/home/.local/share/bench565/$profile
HOME=$work/home | $work/home/.local/share/bench565/$profile
HOME=$work/home XDG_DATA_HOME=$work/xdg | $work/xdg/bench565/$profile
HOME=$work/home XDG_DATA_HOME=relative | $work/home/.local/share/bench565/$profile"
status=0
while IFS='|' read -r environment folder; do
    environment=${environment% } folder=${folder# }
    rm -rf "$work/overlays" && mkdir "$work/overlays"
    got=0
    # shellcheck disable=SC2086 # the environment column is words
    (cd "$work/elsewhere" && run_launcher env -i PATH=/usr/bin:/bin $environment "$launcher" "two words" --option) \
        >"$work/out.txt" 2>"$work/err.txt" || got=$?
    [ "$got" = 77 ] && { cat "$work/out.txt"; exit 77; }
    expected="$folder
argument two words
argument --option"
    if [ "$got" != 0 ] || [ -s "$work/err.txt" ] || [ "$(cat "$work/out.txt")" != "$expected" ]; then
        echo "FAIL: [$environment] status $got, started as '$(cat "$work/out.txt")', stderr '$(cat "$work/err.txt")'" >&2
        echo "      expected '$expected'" >&2
        status=1
        continue
    fi
    listing=$(cd "$folder" && find . | sort | tr '\n' ' ')
    [ "$listing" = ". ./bunnybig.3do ./draculf.bin ./results " ] || {
        echo "FAIL: [$environment] $folder holds $listing" >&2
        status=1
    }
    for name in draculf.bin bunnybig.3do; do
        [ "$(readlink "$folder/$name")" = "$data/$name" ] || {
            echo "FAIL: [$environment] $folder/$name is not a link to $data/$name" >&2
            status=1
        }
    done
done <<<"$cases"
[ -z "$(ls -A "$work/elsewhere")" ] || { echo "FAIL: the launcher wrote into the folder it was started from" >&2; status=1; }

# The user's own data in the folder: a file, or a link to one elsewhere, is kept byte for byte
# and used, and the launcher says so in one line; its own links (to the installed file, or
# dangling, left by an install since removed) are renewed; anything else stops it with status 1.
# Columns: what is made at the folder's bunnybig.3do (and draculf.bin) | what must be there
# after ("kept": as made; "linked": the link to the installed file) | status | stderr.
folder=$work/own/.local/share/bench565/$profile
own_cases="file | kept | 0 | $launcher_name: uses your own bunnybig.3do in $folder, not the one installed in $data
link to a file elsewhere | kept | 0 | $launcher_name: uses your own bunnybig.3do in $folder, not the one installed in $data
both files | kept | 0 | $launcher_name: uses your own bunnybig.3do and draculf.bin in $folder, not the ones installed in $data
dangling link | linked | 0 |
installed link | linked | 0 |
FIFO | kept | 1 | $launcher_name: $folder/bunnybig.3do is not a file (a FIFO, a device or a socket), where the link to the data file $data/bunnybig.3do belongs"
while IFS='|' read -r made after want_status want_err; do
    made=${made% } after=${after# } after=${after% } want_status=${want_status# } want_status=${want_status% }
    want_err=${want_err# }
    rm -rf "$work/own" "$work/overlays" "$work/mine" && mkdir -p "$folder" "$work/overlays" "$work/mine"
    printf 'my own mesh\0\1\2\n' >"$work/mine/mesh.3do"
    case "$made" in
    file) cp "$work/mine/mesh.3do" "$folder/bunnybig.3do" ;;
    "link to a file elsewhere") ln -s "$work/mine/mesh.3do" "$folder/bunnybig.3do" ;;
    "both files") cp "$work/mine/mesh.3do" "$folder/bunnybig.3do" && echo "my own texture" >"$folder/draculf.bin" ;;
    "dangling link") ln -s "$work/gone/bunnybig.3do" "$folder/bunnybig.3do" ;;
    "installed link") ln -s "$data/bunnybig.3do" "$folder/bunnybig.3do" ;;
    FIFO) mkfifo "$folder/bunnybig.3do" ;;
    esac
    before=$(cd "$folder" && for f in bunnybig.3do draculf.bin; do
        if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; elif [ -f "$f" ]; then echo "$f: $(od -An -c "$f")"
        elif [ -e "$f" ]; then echo "$f: not a file"; fi
    done)
    got=0
    (cd "$work/elsewhere" && run_launcher env -i PATH=/usr/bin:/bin HOME="$work/own" "$launcher") \
        >"$work/out.txt" 2>"$work/err.txt" || got=$?
    [ "$got" = 77 ] && { cat "$work/out.txt"; exit 77; }
    now=$(cd "$folder" && for f in bunnybig.3do draculf.bin; do
        if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; elif [ -f "$f" ]; then echo "$f: $(od -An -c "$f")"
        elif [ -e "$f" ]; then echo "$f: not a file"; fi
    done)
    if [ "$got" != "$want_status" ] || [ "$(cat "$work/err.txt")" != "$want_err" ]; then
        echo "FAIL: [$made] status $got, stderr '$(cat "$work/err.txt")'; expected $want_status, '$want_err'" >&2
        status=1
    fi
    if [ "$after" = kept ]; then
        # Byte for byte, or the same link; draculf.bin linked unless the user's own too.
        expected_bunny=$(echo "$before" | grep '^bunnybig.3do')
        [ "$(echo "$now" | grep '^bunnybig.3do')" = "$expected_bunny" ] || {
            echo "FAIL: [$made] bunnybig.3do was '$expected_bunny', now '$(echo "$now" | grep '^bunnybig.3do')'" >&2
            status=1
        }
        [ ! -f "$folder/bunnybig.3do" ] || cmp -s "$work/mine/mesh.3do" "$folder/bunnybig.3do" || {
            echo "FAIL: [$made] the user's bunnybig.3do changed" >&2
            status=1
        }
    elif [ "$(readlink "$folder/bunnybig.3do")" != "$data/bunnybig.3do" ]; then
        echo "FAIL: [$made] bunnybig.3do is not the link to $data/bunnybig.3do: $now" >&2
        status=1
    fi
    if [ "$made" = "both files" ]; then
        [ "$(cat "$folder/draculf.bin")" = "my own texture" ] && [ ! -L "$folder/draculf.bin" ] ||
            { echo "FAIL: [$made] the user's draculf.bin changed: $now" >&2; status=1; }
    elif [ "$want_status" = 0 ] && [ "$(readlink "$folder/draculf.bin")" != "$data/draculf.bin" ]; then
        echo "FAIL: [$made] draculf.bin is not the link to $data/draculf.bin: $now" >&2
        status=1
    fi
    # The program started in the folder when the launcher went on, not at all when it stopped.
    expected_out=$([ "$want_status" = 0 ] && echo "$folder")
    [ "$(cat "$work/out.txt")" = "$expected_out" ] || {
        echo "FAIL: [$made] started as '$(cat "$work/out.txt")', expected '$expected_out'" >&2
        status=1
    }
done <<<"$own_cases"
[ "$status" = 0 ] && echo "launcher: $launcher_name starts its program in the user's folder"
exit "$status"
