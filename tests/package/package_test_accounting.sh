#!/usr/bin/env bash
# scripts/package-test.sh's accounting, with the work it starts replaced by stubs that pass or
# fail as the case says (setup, the fresh system, each architecture's package build, each
# package's check): a package that fails to build is named, and nothing is checked after it
# (no package is installed or run); a check that fails makes the status 1 while the other
# packages are still checked; all passing, every package is checked and the line says so.
# Usage: package_test_accounting.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
mkdir -p "$root/scripts" "$root/tests/package" "$root/tests/fleet" "$work/bin"
cp "$source_dir/scripts/package-test.sh" "$root/scripts/"
# Each stub logs its call and fails (status 3) when its words are named in STUB_FAILING.
stub() {
    cat >"$1" <<STUB
#!/usr/bin/env bash
call="$2 \$*"
echo "\$call" >>"\$STUB_LOG"
case "|\$STUB_FAILING|" in *"|\$call|"*) exit 3 ;; esac
$3
STUB
    chmod +x "$1"
}
stub "$root/scripts/setup.sh" setup ""
# A package built is left in dist/, named as scripts/package.sh names it.
stub "$root/scripts/package.sh" package 'mkdir -p "$(dirname "$0")/../dist" && touch "$(dirname "$0")/../dist/bench565_1.0_$1.deb"'
stub "$root/tests/package/fresh_install.sh" fresh_install ""
stub "$root/tests/package/unpacked_verify.sh" unpacked_verify ""
stub "$root/tests/fleet/host_roots.sh" host_roots ""
# The fleet test skips (77) when STUB_SKIP says so.
stub "$root/tests/fleet/arch_hosts_test.sh" arch_hosts '[ -z "${STUB_SKIP:-}" ] || exit 77'
# This machine's architecture, whatever the machine running the test.
printf '#!/bin/sh\necho amd64\n' >"$work/bin/dpkg"
chmod +x "$work/bin/dpkg"

deb() { echo "$root/dist/bench565_1.0_$1.deb"; }
built="setup package cross
fresh_install --prepare
host_roots amd64 arm64 armhf
package amd64
package arm64
package armhf"
checked="fresh_install $(deb amd64)
unpacked_verify $(deb arm64)
unpacked_verify $(deb armhf)
arch_hosts $root $root/dist"

# check FAILING STATUS CALLS [LINE]: with the stub calls FAILING (separated by "|") failing,
# package-test.sh ends with STATUS having made CALLS in that order (the fresh system is made
# while the packages build: its place among them is not checked), its output holding LINE;
# failed, it never says that the packages passed.
status=0
check() {
    local failing=$1 expected=$2 calls=$3 wanted=${4:-} got=0 made want
    rm -rf "$root/dist" "$work/log"
    STUB_LOG=$work/log STUB_FAILING=$failing STUB_SKIP=${skip:-} PATH="$work/bin:$PATH" timeout 60 bash "$root/scripts/package-test.sh" \
        >"$work/out.txt" 2>&1 || got=$?
    made=$(grep -v -e '^fresh_install --prepare$' -e '^host_roots amd64 arm64 armhf$' "$work/log")
    want=$(grep -v -e '^fresh_install --prepare$' -e '^host_roots amd64 arm64 armhf$' <<<"$calls")
    if [ "$got" != "$expected" ] || [ "$made" != "$want" ] || ! grep -q '^fresh_install --prepare$' "$work/log" ||
        ! grep -q '^host_roots amd64 arm64 armhf$' "$work/log" ||
        { [ -n "$wanted" ] && ! grep -Fxq "$wanted" "$work/out.txt"; } ||
        { [ "$expected" != 0 ] && grep -q "passed$" "$work/out.txt"; }; then
        echo "FAIL: [failing: '$failing'] status $got (expected $expected); calls:" >&2
        sed 's/^/      /' "$work/log" >&2
        echo "    expected calls:" >&2
        sed 's/^/      /' <<<"$calls" >&2
        echo "    output: $(cat "$work/out.txt")" >&2
        [ -z "$wanted" ] || echo "    expected the line: $wanted" >&2
        status=1
    fi
}

check "" 0 "$built
$checked" "package-test: the packages for amd64 arm64 armhf passed"
for arch in amd64 arm64 armhf; do
    check "package $arch" 1 "$built" "package-test: the $arch package FAILED"
done
check "package arm64|package armhf" 1 "$built" "package-test: the armhf package FAILED"
check "fresh_install --prepare" 1 "$built" "package-test: no fresh system"
check "fresh_install $(deb amd64)" 1 "$built
$checked"
check "unpacked_verify $(deb arm64)" 1 "$built
$checked"
check "arch_hosts $root $root/dist" 1 "$built
$checked" "package-test: the fleet test over the three architectures FAILED"
# The hosts' roots that could not be made are the fleet test's to report.
check "host_roots amd64 arm64 armhf" 0 "$built
$checked" "package-test: the packages for amd64 arm64 armhf passed"
skip=1 check "" 0 "$built
$checked" "package-test: the fleet test over the three architectures was skipped"
[ "$status" = 0 ] && echo "package-test.sh accounting: ok"
exit "$status"
