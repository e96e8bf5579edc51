# Writes RESULTS_FILES_OUT, a header of the rules for a results file as a whole as constexpr
# values, from the table RESULTS_FILES_IN (formats/results_files.json) that the report reads
# too. Included by programs/benchcli's CMakeLists.txt at configure time; also runs alone:
#   cmake -DRESULTS_FILES_IN=... -DRESULTS_FILES_OUT=... -P this
include(${CMAKE_CURRENT_LIST_DIR}/rules_header.cmake)
# The same names and bounds as programs/report/results.py's FILE_RULE_BOUNDS.
rules_header("${RESULTS_FILES_IN}" "${RESULTS_FILES_OUT}" "the results files' rules" "whole number"
             "size_most:RESULTS_FILE_SIZE_MOST:1024:1073741824" "depth_most:RESULTS_FILE_DEPTH_MOST:4:10000")
