# Writes RESULTS_FILES_OUT, a header of the rules for a results file as a whole as constexpr
# values, from the table RESULTS_FILES_IN (formats/results_files.json) that the report reads
# too. Touches the header only when its text changes. Included by programs/benchcli's
# CMakeLists.txt at configure time; also runs alone:
#   cmake -DRESULTS_FILES_IN=... -DRESULTS_FILES_OUT=... -P this
# A table that is missing or malformed stops with a message naming it and the fault.

function(results_files_write)
  if(NOT EXISTS "${RESULTS_FILES_IN}")
    message(FATAL_ERROR "${RESULTS_FILES_IN}: the table of the results files' rules is missing")
  endif()
  file(READ "${RESULTS_FILES_IN}" rules_json)
  string(JSON rules_type ERROR_VARIABLE rules_error TYPE "${rules_json}" rules)
  if(rules_error OR NOT rules_type STREQUAL "OBJECT")
    message(FATAL_ERROR "${RESULTS_FILES_IN}: not a table of the results files' rules (an object \"rules\")")
  endif()
  string(CONCAT text "// Generated from formats/results_files.json by formats/results_files.cmake: edit the table.\n"
                "#pragma once\n")
  # The same names and bounds as programs/report/results.py's FILE_RULE_BOUNDS.
  foreach(entry "size_most;RESULTS_FILE_SIZE_MOST;1024;1073741824" "depth_most;RESULTS_FILE_DEPTH_MOST;4;10000")
    list(GET entry 0 key)
    list(GET entry 1 name)
    list(GET entry 2 low)
    list(GET entry 3 high)
    string(JSON type ERROR_VARIABLE error TYPE "${rules_json}" rules ${key} value)
    if(error)
      message(FATAL_ERROR "${RESULTS_FILES_IN}: rules.${key}.value is missing")
    endif()
    string(JSON value GET "${rules_json}" rules ${key} value)
    if(NOT type STREQUAL "NUMBER" OR NOT value MATCHES "^[0-9]+$" OR value LESS low OR value GREATER high)
      message(FATAL_ERROR "${RESULTS_FILES_IN}: rules.${key}.value should be a whole number from ${low} to ${high}, "
                          "not ${value}")
    endif()
    string(JSON description ERROR_VARIABLE error GET "${rules_json}" rules ${key} description)
    if(error)
      message(FATAL_ERROR "${RESULTS_FILES_IN}: rules.${key}.description should be text")
    endif()
    string(REGEX REPLACE "[\r\n\\]+" " " description "${description}")
    string(APPEND text "\n// ${description}\nconstexpr long long ${name} = ${value};\n")
  endforeach()
  file(WRITE "${RESULTS_FILES_OUT}.new" "${text}")
  file(COPY_FILE "${RESULTS_FILES_OUT}.new" "${RESULTS_FILES_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${RESULTS_FILES_OUT}.new")
endfunction()

results_files_write()
