#!/usr/bin/env bash
# scripts/test.sh's accounting, with every stage's work replaced by a stub that passes or
# fails as the case says: a failed stage is counted and named, the later stages still run
# (all but after a failed setup), and the status is 1 exactly when a stage failed.
# Usage: test_sh_accounting.sh SOURCE_DIR
set -u
TEST_SH=$1/scripts/test.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$WORK/stages.sh" <<'STUBS'
# Each stage's work: logged, and failed (status 3) when named in STUB_FAILING.
stub() {
    echo "$1" >>"$STUB_LOG"
    case " $STUB_FAILING " in *" $1 "*) return 3 ;; esac
}
run_setup() { stub setup; }
run_release_build() { stub release_build; }
run_sanitizer_build() { stub sanitizer_build; }
run_release_tests() { stub release_tests; }
run_valgrind() { stub valgrind; }
run_sanitizer_tests() { stub sanitizer_tests; }
run_fuzzing() { stub fuzzing; }
run_cross() { stub cross; }
run_packages() { stub packages; }
valgrind_log=$STUB_DIR/valgrind.log
STUBS

ALL="setup release_build sanitizer_build release_tests valgrind sanitizer_tests fuzzing cross packages"
# The summary line of each stage, in the order test.sh runs them.
LINES=("Setup (scripts/setup.sh test cross package)" "Release build" "Sanitizer build" "Release tests"
       "Sanitizer tests" "Fuzzing" "valgrind (started with the sanitizer tests)"
       "ARM cross builds and tests under qemu-user" "Debian packages (scripts/package-test.sh)")
STAGES=(setup release_build sanitizer_build release_tests sanitizer_tests fuzzing valgrind cross packages)

# check FAILING: the stubs named fail; test.sh must count, name and report them.
check() {
    local failing=$1 count=0 status i stage verdict
    rm -f "$WORK/log"
    STUB_LOG=$WORK/log STUB_DIR=$WORK STUB_FAILING=$failing TEST_SH_STAGES=$WORK/stages.sh JOBS=1 \
        timeout 60 bash "$TEST_SH" >"$WORK/out" 2>&1
    status=$?
    for stage in $failing; do count=$((count + 1)); done
    if [ "$failing" = setup ]; then
        [ "$(cat "$WORK/log")" = setup ] || fail "[$failing] stages ran after a failed setup: $(cat "$WORK/log")"
        [ "$status" = 1 ] || fail "[$failing] status $status"
        grep -Eq "^Setup \(scripts/setup.sh test cross package\) +FAILED " "$WORK/out" || fail "[$failing] $(cat "$WORK/out")"
        return
    fi
    [ "$(sort "$WORK/log" | tr '\n' ' ')" = "$(echo $ALL | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
        fail "[$failing] not every stage ran: $(cat "$WORK/log")"
    [ "$status" = $((count > 0 ? 1 : 0)) ] || fail "[$failing] status $status with $count failed: $(cat "$WORK/out")"
    grep -q "; $count stage(s) failed$" "$WORK/out" || fail "[$failing] not counted: $(tail -3 "$WORK/out")"
    for i in "${!STAGES[@]}"; do
        verdict=passed
        case " $failing " in *" ${STAGES[$i]} "*) verdict=FAILED ;; esac
        grep -Fq "${LINES[$i]}" "$WORK/out" || fail "[$failing] no line for ${LINES[$i]}"
        grep -F "${LINES[$i]}" "$WORK/out" | grep -Eq " $verdict +[0-9]+ s$" ||
            fail "[$failing] ${LINES[$i]} is not $verdict: $(cat "$WORK/out")"
    done
}

check ""
for stage in $ALL; do check "$stage"; done
check "release_tests cross"
check "sanitizer_build valgrind fuzzing"
echo "test.sh accounting: ok"
