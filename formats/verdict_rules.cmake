# Writes VERDICT_RULES_OUT, a header of compare's verdict rules as constexpr values, from the
# table VERDICT_RULES_IN (formats/verdict_rules.json) that the report reads too, so that the two
# cannot differ. Included by programs/benchcli's CMakeLists.txt at configure time; also runs
# alone: cmake -DVERDICT_RULES_IN=... -DVERDICT_RULES_OUT=... -P this.
include(${CMAKE_CURRENT_LIST_DIR}/rules_header.cmake)
# The same names and bounds as programs/report/comparison.py's RULE_BOUNDS.
rules_header("${VERDICT_RULES_IN}" "${VERDICT_RULES_OUT}" "verdict rules" "number"
             "same_machine_spread:VERDICT_SAME_MACHINE_SPREAD:0:0.99" "sentinel_apart:VERDICT_SENTINEL_APART:1:100")
