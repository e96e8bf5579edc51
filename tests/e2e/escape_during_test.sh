#!/usr/bin/env bash
# Escape during test K: every intro up to K skipped by a key, Escape once intro K has ended,
# then Escape on the results screen. A key press cannot be promised to land inside a test
# that may be over in a few milliseconds, so either legal outcome passes, checked in full:
# cut short (the results screen with the figures of tests 0 .. K-1 and 0.0 for the rest; then
# status 0, nothing on stdout, no screenshot) or completed (seven figures; "Screening..." and
# the screenshot). Which one it was is printed.
# Usage: escape_during_test.sh PROGRAM PROFILE SEND_CLOSE_REQUEST K
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
K=$4
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup

e2e_start "$E2E_WORK/run" "$PROGRAM"
mkdir -p "$E2E_RUN/results"
e2e_window
e2e_escape_during_test "$K" 1200
if e2e_alive; then
    e2e_key Escape
    e2e_wait_exit 30
fi
e2e_check_outcome
case "$E2E_OUTCOME" in
cut) echo "ok: Escape during test $K -> results with $K figures, Escape -> status 0, no output, no file" ;;
completed) echo "ok: test $K was over before the Escape -> completed run, 'Screening...', 7 figures saved" ;;
esac
