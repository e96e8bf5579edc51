#!/bin/sh
# What a package built on this machine is called and who built it; debian/rules and
# scripts/package.sh ask it, so that both say the same:
#   build-identity.sh version VERSION   VERSION (debian/changelog's) followed by the release it is
#                                       built on and for: 0.1+deb12 on Debian 12, 0.1+deb13 on 13
#                                       (+deb<codename> on a release without a number yet), so
#                                       that packages built on two releases never share a name
#   build-identity.sh maintainer        "NAME <ADDRESS>": DEBFULLNAME and DEBEMAIL (or DEBEMAIL
#                                       alone as "NAME <ADDRESS>"), as Debian's tools take them;
#                                       without them, "bench565 local build
#                                       <bench565@local-build.invalid>", an address that reaches
#                                       nobody (the reserved top-level domain .invalid)
# A value that cannot stand in a package's field is refused with a message, status 1.
set -eu
fail() {
    echo "build-identity: $*" >&2
    exit 1
}
case "${1:-}" in
version)
    [ $# = 2 ] || fail "usage: build-identity.sh version VERSION"
    release=$(. /etc/os-release && echo "${VERSION_ID:-${VERSION_CODENAME:-}}")
    release=${release%%.*}
    case "$release" in
    '' | *[!a-z0-9]*) fail "/etc/os-release names no release (VERSION_ID or VERSION_CODENAME): got '$release'" ;;
    esac
    echo "$2+deb$release"
    ;;
maintainer)
    [ $# = 1 ] || fail "usage: build-identity.sh maintainer"
    name=${DEBFULLNAME:-} address=${DEBEMAIL:-}
    case "$address" in
    *'<'*'>') [ -n "$name" ] || { name=$(echo "$address" | sed 's/ *<.*//'); }; address=$(echo "$address" | sed 's/.*<\(.*\)>$/\1/') ;;
    esac
    if [ -z "$name" ] && [ -z "$address" ]; then
        name="bench565 local build" address="bench565@local-build.invalid"
    fi
    [ -n "$name" ] || fail "DEBEMAIL '$address' has no name beside it: set DEBFULLNAME too"
    [ -n "$address" ] || fail "DEBFULLNAME '$name' has no address beside it: set DEBEMAIL too"
    case "$name" in
    *[\<\>,\"]* | *'
'*) fail "DEBFULLNAME '$name': a name without < > , \" or line breaks" ;;
    esac
    echo "$address" | grep -Eqx '[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+' ||
        fail "DEBEMAIL '$address' is not a mail address (user@host.domain)"
    echo "$name <$address>"
    ;;
*) fail "usage: build-identity.sh version VERSION | maintainer" ;;
esac
