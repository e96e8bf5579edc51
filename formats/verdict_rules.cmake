# Writes VERDICT_RULES_OUT, a header of compare's verdict rules as constexpr values, from the
# table VERDICT_RULES_IN (formats/verdict_rules.json) that the report reads too, so that the two
# cannot differ. Touches the header only when its text changes. Included by CMakeLists.txt at
# configure time; also runs alone: cmake -DVERDICT_RULES_IN=... -DVERDICT_RULES_OUT=... -P this.
# A table that is missing or malformed stops with a message naming it and the fault.

function(verdict_rule json key low high out_value out_description)
  string(JSON type ERROR_VARIABLE error TYPE "${json}" rules ${key} value)
  if(error)
    message(FATAL_ERROR "${VERDICT_RULES_IN}: rules.${key}.value is missing")
  endif()
  string(JSON value GET "${json}" rules ${key} value)
  # A plain decimal number within the bounds (CMake compares numbers as doubles).
  if(NOT type STREQUAL "NUMBER" OR NOT value MATCHES "^[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$" OR
     value LESS low OR value GREATER high)
    message(FATAL_ERROR "${VERDICT_RULES_IN}: rules.${key}.value should be a number from ${low} to ${high}, "
                        "not ${value}")
  endif()
  string(JSON type ERROR_VARIABLE error TYPE "${json}" rules ${key} description)
  if(error OR NOT type STREQUAL "STRING")
    message(FATAL_ERROR "${VERDICT_RULES_IN}: rules.${key}.description should be text")
  endif()
  string(JSON description GET "${json}" rules ${key} description)
  # One line of a // comment: no line break, no backslash to join the next line to it.
  string(REGEX REPLACE "[\r\n\\]+" " " description "${description}")
  set(${out_value} "${value}" PARENT_SCOPE)
  set(${out_description} "${description}" PARENT_SCOPE)
endfunction()

# In a function of its own, so that its variables stay out of the including directory's scope.
function(verdict_rules_write)
  if(NOT EXISTS "${VERDICT_RULES_IN}")
    message(FATAL_ERROR "${VERDICT_RULES_IN}: the table of verdict rules is missing")
  endif()
  file(READ "${VERDICT_RULES_IN}" verdict_json)
  string(JSON verdict_type ERROR_VARIABLE verdict_error TYPE "${verdict_json}" rules)
  if(verdict_error OR NOT verdict_type STREQUAL "OBJECT")
    message(FATAL_ERROR "${VERDICT_RULES_IN}: not a table of verdict rules (an object \"rules\"): ${verdict_error}")
  endif()

  # The same names and bounds as programs/report/comparison.py's RULE_BOUNDS.
  string(CONCAT verdict_text "// Generated from formats/verdict_rules.json by formats/verdict_rules.cmake: "
                "edit the table.\n")
  string(APPEND verdict_text "#pragma once\n")
  foreach(entry "same_machine_spread;VERDICT_SAME_MACHINE_SPREAD;0;0.99" "sentinel_apart;VERDICT_SENTINEL_APART;1;100")
    list(GET entry 0 key)
    list(GET entry 1 name)
    list(GET entry 2 low)
    list(GET entry 3 high)
    verdict_rule("${verdict_json}" ${key} ${low} ${high} value description)
    string(APPEND verdict_text "\n// ${description}\nconstexpr double ${name} = ${value};\n")
  endforeach()

  file(WRITE "${VERDICT_RULES_OUT}.new" "${verdict_text}")
  file(COPY_FILE "${VERDICT_RULES_OUT}.new" "${VERDICT_RULES_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${VERDICT_RULES_OUT}.new")
endfunction()

verdict_rules_write()
