#!/usr/bin/env bash
# debian/build-identity.sh as debian/rules and scripts/package.sh ask it: the maintainer from
# DEBFULLNAME and DEBEMAIL, its default without them, and the values it refuses (one line,
# status 1); the version named by this machine's release.
#   build_identity.sh SOURCE_DIR
set -u
tool=$1/debian/build-identity.sh
status=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# Columns: DEBFULLNAME | DEBEMAIL | status | the line printed (stdout for 0, stderr for 1).
while IFS='|' read -r name mail expected line; do
    name=$(echo "$name" | sed 's/^ *//; s/ *$//') mail=$(echo "$mail" | sed 's/^ *//; s/ *$//')
    expected=${expected// /} line=$(echo "$line" | sed 's/^ *//')
    got=0
    out=$(env -u DEBFULLNAME -u DEBEMAIL ${name:+DEBFULLNAME="$name"} ${mail:+DEBEMAIL="$mail"} sh "$tool" maintainer 2>"$errors") || got=$?
    err=$(cat "$errors")
    said=$out
    [ "$expected" = 0 ] || said=$err
    if [ "$got" != "$expected" ] || [ "$said" != "$line" ]; then
        echo "FAIL: DEBFULLNAME='$name' DEBEMAIL='$mail': status $got (expected $expected), '$out' '$err' (expected '$line')" >&2
        status=1
    fi
done <<'EOF_CASES'
 | | 0 | bench565 local build <bench565@local-build.invalid>
Ann Other | ann@example.net | 0 | Ann Other <ann@example.net>
 | Bo Builder <bo@builds.example.org> | 0 | Bo Builder <bo@builds.example.org>
Ann Other | Bo Builder <bo@builds.example.org> | 0 | Ann Other <bo@builds.example.org>
 | ann@example.net | 1 | build-identity: DEBEMAIL 'ann@example.net' has no name beside it: set DEBFULLNAME too
Ann Other | | 1 | build-identity: DEBFULLNAME 'Ann Other' has no address beside it: set DEBEMAIL too
Ann Other | ann@localhost | 1 | build-identity: DEBEMAIL 'ann@localhost' is not a mail address (user@host.domain)
Ann Other | ann example.net | 1 | build-identity: DEBEMAIL 'ann example.net' is not a mail address (user@host.domain)
Ann <x> | ann@example.net | 1 | build-identity: DEBFULLNAME 'Ann <x>': a name without < > , " or line breaks
Other, Ann | ann@example.net | 1 | build-identity: DEBFULLNAME 'Other, Ann': a name without < > , " or line breaks
EOF_CASES
# A line break would start a field of its own in the package's control file.
got=0
env DEBFULLNAME="$(printf 'Ann\nEssential: yes')" DEBEMAIL=ann@example.net sh "$tool" maintainer >/dev/null 2>&1 || got=$?
[ "$got" = 1 ] || { echo "FAIL: a DEBFULLNAME with a line break: status $got" >&2; status=1; }

release=$(. /etc/os-release && echo "${VERSION_ID:-${VERSION_CODENAME:-}}")
release=${release%%.*}
[ "$(sh "$tool" version 0.1+git5.0123abcd)" = "0.1+git5.0123abcd+deb$release" ] ||
    { echo "FAIL: version on release '$release': $(sh "$tool" version 0.1+git5.0123abcd 2>&1)" >&2; status=1; }
for args in "" "version" "version 1 2" "maintainer x" "name"; do
    got=0
    # shellcheck disable=SC2086 # the words are the arguments
    sh "$tool" $args >/dev/null 2>&1 || got=$?
    [ "$got" = 1 ] || { echo "FAIL: build-identity.sh $args: status $got, not 1" >&2; status=1; }
done
[ "$status" = 0 ] && echo "build-identity: the maintainer's cases and this release's version (+deb$release)"
exit "$status"
