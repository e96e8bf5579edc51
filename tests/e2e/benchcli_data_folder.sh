#!/usr/bin/env bash
# Where the companion command reads its data files from without --data: the current directory
# when it holds them, even where the installed data folder holds others; the installed folder
# only when the current directory holds none. The installed folder (the one the build was
# configured with, named by the command's message) is a test folder in a mount namespace of
# its own (in_fake_install.sh; skipped, 77, where none can be made). One folder of the two holds
# the shipped data files, the other files that are not data: which one the run read shows in
# its results (their hashes) or its message.
#   benchcli_data_folder.sh BENCHCLI DATA_DIR
set -uo pipefail
cli=$(realpath -- "$1") data=$(realpath -- "$2")
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/empty" "$work/real" "$work/not-data"
# The installed folder, as the command names it when it finds no data files anywhere.
message=$(cd "$work/empty" && "$cli" verify 2>&1)
installed=$(sed -n 's/.* nor in \(\/.*\); give their folder with --data DIR$/\1/p' <<<"$message")
[ -n "$installed" ] || fail "no installed data folder named in '$message'"
cp "$data/draculf.bin" "$data/bunnybig.3do" "$work/real/"
echo "not a palette texture" >"$work/not-data/draculf.bin"
echo "not a mesh" >"$work/not-data/bunnybig.3do"
real_hashes=$(cd "$work/real" && sha256sum bunnybig.3do draculf.bin | awk '{ print $2 "=" $1 }' | tr '\n' ' ')

# Columns: the current directory's files | the installed folder's | the outcome: "read" with
# the real files' hashes, or the first line of the message naming the file the run rejected.
cases="real | not-data | read
not-data | real | $name: draculf.bin is truncated
empty | real | read
real | real | read"
status=0
while IFS='|' read -r current installed_files outcome; do
    current=${current% } installed_files=${installed_files# } outcome=${outcome# }
    installed_files=${installed_files% }
    rm -rf "$work/here" "$work/overlays" "$work/installed"
    mkdir "$work/overlays"
    cp -r "$work/$current" "$work/here"
    cp -r "$work/$installed_files" "$work/installed"
    got=0
    (cd "$work/here" && timeout 600 "$here/in_fake_install.sh" "$work/overlays" "$installed=$work/installed" -- \
        "$cli" run --tests 0 --frames 1 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --json run.json) \
        >"$work/out.txt" 2>"$work/err.txt" || got=$?
    [ "$got" = 77 ] && { cat "$work/out.txt"; exit 77; }
    if [ "$outcome" = read ]; then
        if [ "$got" != 0 ]; then
            echo "FAIL: [$current here, $installed_files installed] status $got: $(tail -n 3 "$work/err.txt")" >&2
            status=1
            continue
        fi
        read_hashes=$(python3 -c 'import json, sys
files = json.load(open(sys.argv[1]))["data_files"]
print("".join("%s=%s " % (k, files[k]) for k in sorted(files)), end="")' "$work/here/run.json")
        [ "$read_hashes" = "$real_hashes" ] || {
            echo "FAIL: [$current here, $installed_files installed] read $read_hashes, not $real_hashes" >&2
            status=1
        }
    else
        if [ "$got" != 1 ] || [ "$(head -n 1 "$work/err.txt" | cut -c1-${#outcome})" != "$outcome" ]; then
            echo "FAIL: [$current here, $installed_files installed] status $got, '$(cat "$work/err.txt")', not 1, '$outcome...'" >&2
            status=1
        fi
    fi
done <<<"$cases"
[ "$status" = 0 ] && echo "data folder: the current directory's data files before the installed ones ($installed)"
exit "$status"
