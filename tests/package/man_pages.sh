#!/usr/bin/env bash
# The manual pages of docs/man/ that the package installs (debian/bench565.manpages): one for
# each command the package puts on the PATH (tests/package/lib.sh), each formatted by man
# without a warning (a page with a fault of its own is seen to warn, so that the check can
# fail), and every command of the companion's --help described in its page. Skipped (77)
# where man is not installed.
#   man_pages.sh SOURCE_DIR BENCHCLI
set -uo pipefail
sources=$1 benchcli=$2
. "$sources/tests/package/lib.sh"
command -v man >/dev/null || { echo "SKIPPED: no man to format the pages (Debian's man-db)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# warnings PAGE: what man says of the page besides formatting it
# (a link's .so is read from the current directory, as from the top of a manual's tree)
warnings() { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null; }

mkdir -p "$work/man1" && cp "$sources"/docs/man/*.1 "$work/man1/"
listed=$(sort "$sources/debian/bench565.manpages")
wanted=$(grep '^/usr/bin/' <<<"$PACKAGE_FILES" | sed 's|^/usr/bin/\(.*\)|docs/man/\1.1|' | sort)
[ "$listed" = "$wanted" ] || fail "debian/bench565.manpages lists $(echo $listed), the commands need $(echo $wanted)"
for page in $listed; do
    [ -f "$sources/$page" ] || { fail "no page $page"; continue; }
    # A page of two commands is a link (.so) to the other's, which must be listed too.
    target=$(sed -n 's|^\.so man1/\(.*\)$|docs/man/\1|p' "$sources/$page")
    [ -z "$target" ] || grep -qx "$target" <<<"$listed" || fail "$page points at $target, which is not installed"
    said=$(cd "$work" && warnings "man1/$(basename "$page")")
    [ -z "$said" ] || fail "man warns of $page: $said"
done

# The check sees a fault: a page with an unknown request.
printf '.TH X 1\n.SH NAME\nx \\- y\n.XYZZY\n' >"$work/faulty.1"
[ -n "$(warnings "$work/faulty.1")" ] || fail "man says nothing of a page with an unknown request"

# Every command that --help lists has its entry (.B NAME) under COMMANDS.
commands=$("$benchcli" --help | awk '/^  [a-z]+  / { print $1 }')
[ -n "$commands" ] || fail "no commands in $benchcli --help"
page="$sources/docs/man/benchcli_handheld.1"
described=$(awk '/^\.SH / { section = $2 } section == "COMMANDS" && /^\.B [a-z]+/ { print $2 }' "$page")
for command in $commands; do
    grep -qx "$command" <<<"$described" || fail "the command '$command' of $(basename "$benchcli") --help has no entry in $page"
done
[ "$status" = 0 ] && echo "man pages: $(echo $listed) format without warnings; the companion's commands: $(echo $commands)"
exit "$status"
