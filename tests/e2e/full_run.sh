#!/usr/bin/env bash
# A complete run of one program in a real window: every intro skipped by a key, every test
# run to its last frame, Escape on the results screen. Then: status 0, "Screening..." once
# and nothing else on stdout, and the saved screenshot of the profile's size whose seven
# rows, read back from the picture's glyphs, name the tests with results above 0.
#
# FULL_RUN_CASE puts something in the screenshot's way; the run itself is the same:
#   without_results_folder
#                       no "results" folder: status 1, the message, no folder made
#   unwritable_results  a read-only "results" folder holding an earlier screenshot (as root,
#                       who may write anywhere, a folder in place of the screenshot):
#                       status 1, the message, the folder as it was
#   dangling_link       a dangling symbolic link in place of the screenshot: it is replaced
#                       by the screenshot, and its target is not made
#   fifo                a FIFO in place of the screenshot: replaced, and the program does not
#                       wait on it
#   file_size_limit     "ulimit -f 100" (100 KiB, less than the screenshot) and an earlier
#                       screenshot: status 1, the message, the earlier file unchanged
#   closed_stdout       stdout a pipe whose reader has gone: the screenshot is saved, then
#                       the failed line is reported, status 1
# Every case: nothing in the results folder but the screenshot (or what was there before).
# Usage: full_run.sh PROGRAM PROFILE SEND_CLOSE_REQUEST
set -u
PROGRAM=$1
PROFILE=$2
E2E_SEND_CLOSE=$3
CASE=${FULL_RUN_CASE:-plain}
. "$(dirname "$0")/lib.sh"
e2e_size "$PROFILE"
e2e_setup

run="$E2E_WORK/run"
results="$run/results"
bmp="$results/latest_results_screen.bmp"
mkdir -p "$run"
[ "$CASE" = without_results_folder ] || mkdir "$results"
# An earlier screenshot, smaller than the file-size limit, that must survive a failed save.
earlier() { head -c 20000 /dev/urandom >"$bmp" && cp "$bmp" "$E2E_WORK/earlier.bmp"; }
case "$CASE" in
plain | without_results_folder) ;;
unwritable_results)
    if [ "$(id -u)" = 0 ]; then
        mkdir "$bmp" && echo inside >"$bmp/inside"
        reason="Is a directory"
    else
        earlier && chmod 555 "$results"
        reason="Permission denied"
    fi
    ;;
dangling_link) ln -s "$E2E_WORK/nowhere/picture.bmp" "$bmp" ;;
fifo) mkfifo "$bmp" ;;
file_size_limit) earlier; export E2E_FILE_SIZE_LIMIT=100 ;;
closed_stdout) export E2E_STDOUT=closed-pipe ;;
*) e2e_fail "unknown FULL_RUN_CASE $CASE" ;;
esac
ls -lAR "$results" >"$E2E_WORK/results-before" 2>&1

e2e_start "$run" "$PROGRAM"
e2e_window
# Keys during a test do nothing; during an intro they skip it. Press one whenever an intro
# shows, until the results screen appears.
limit=$(( ${FULL_RUN_SECONDS:-1200} * 5 / 2 ))
state=""
for _ in $(seq "$limit"); do
    e2e_alive || e2e_fail "the program ended during the run"
    e2e_refresh_window
    state=$(e2e_state 2>/dev/null) || state=""
    [ "$state" = results ] && break
    case "$state" in intro*) e2e_key space ;; esac
    sleep 0.4
done
[ "$state" = results ] || e2e_fail "no results screen within ${FULL_RUN_SECONDS:-1200} s"
python3 "$(dirname "$0")/screen.py" results-window "$E2E_WINDOW" "$E2E_W" "$E2E_H" >"$E2E_WORK/rows" ||
    e2e_fail "cannot read the results screen"
[ "$(e2e_classify_rows 7 <"$E2E_WORK/rows")" = completed ] ||
    e2e_fail "the results screen shows: $(tr '\t\n' ' ;' <"$E2E_WORK/rows")"
# The screenshot is saved after this key: a program that waits on what is in its way is caught
# here.
e2e_key Escape
e2e_wait_exit 30
chmod u+w "$results" 2>/dev/null

# expect_failure MESSAGE: status 1, "Screening..." on stdout, MESSAGE alone on stderr, and the
# results folder as it was before the run.
expect_failure() {
    [ "$E2E_STATUS" = 1 ] || e2e_fail "exit status $E2E_STATUS, expected 1"
    [ "$(cat "$run/stdout")" = "Screening..." ] || e2e_fail "stdout was '$(cat "$run/stdout")'"
    [ "$(cat "$run/stderr")" = "bench565: $1" ] ||
        e2e_fail "stderr was '$(cat "$run/stderr")', expected 'bench565: $1'"
    ls -lAR "$results" >"$E2E_WORK/results-after" 2>&1
    diff "$E2E_WORK/results-before" "$E2E_WORK/results-after" >&2 || e2e_fail "the results folder changed"
    if [ -e "$E2E_WORK/earlier.bmp" ]; then
        cmp -s "$E2E_WORK/earlier.bmp" "$bmp" || e2e_fail "the earlier screenshot changed"
    fi
    echo "ok: completed run, $CASE -> status 1, '$(cat "$run/stderr")'"
}

SAVE_FAILED="cannot write results/latest_results_screen.bmp"
case "$CASE" in
without_results_folder)
    expect_failure "$SAVE_FAILED: No such file or directory"
    [ ! -e "$results" ] || e2e_fail "the program created the results folder"
    ;;
unwritable_results) expect_failure "$SAVE_FAILED: $reason" ;;
file_size_limit) expect_failure "$SAVE_FAILED: File too large" ;;
closed_stdout)
    [ "$E2E_STATUS" = 1 ] || e2e_fail "exit status $E2E_STATUS, expected 1"
    [ "$(cat "$run/stderr")" = "bench565: cannot write to standard output: Broken pipe" ] ||
        e2e_fail "stderr was '$(cat "$run/stderr")'"
    e2e_check_screenshot
    echo "ok: completed run, stdout's reader gone -> screenshot saved, status 1, '$(cat "$run/stderr")'"
    ;;
*)
    e2e_check_completed
    [ ! -s "$run/stderr" ] || e2e_fail "stderr was '$(cat "$run/stderr")'"
    [ ! -e "$E2E_WORK/nowhere" ] || e2e_fail "the program wrote through the link"
    while IFS=$'\t' read -r name number; do echo "ok: $name $number"; done <"$E2E_WORK/saved-rows"
    echo "ok: completed run ($CASE) -> status 0, 'Screening...', ${E2E_W}x${E2E_H} screenshot with 7 results"
    ;;
esac
