# A header of rules as constexpr values, from a JSON table of them that the report reads too:
# {"rules": {KEY: {"value": V, "description": TEXT}, ...}}. Each rule is one entry
# "KEY;NAME;LOW;HIGH" (its C++ name and the bounds its value must lie within). The header is
# touched only when its text changes; a table that is missing or malformed stops with a message
# naming it and the fault. Included by formats/verdict_rules.cmake and results_files.cmake.

# rules_header(IN OUT WHAT KIND ENTRIES...): WHAT names the table in messages ("verdict rules");
# KIND is "number" (a constexpr double) or "whole number" (a constexpr long long).
function(rules_header in out what kind)
  if(NOT EXISTS "${in}")
    message(FATAL_ERROR "${in}: the table of ${what} is missing")
  endif()
  file(READ "${in}" json)
  string(JSON rules_type ERROR_VARIABLE rules_error TYPE "${json}" rules)
  if(rules_error OR NOT rules_type STREQUAL "OBJECT")
    message(FATAL_ERROR "${in}: not a table of ${what} (an object \"rules\"): ${rules_error}")
  endif()
  if(kind STREQUAL "number")
    set(ctype "double")
    # A plain decimal number (CMake compares numbers as doubles).
    set(pattern "^[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$")
  else()
    set(ctype "long long")
    set(pattern "^[0-9]+$")
  endif()
  file(RELATIVE_PATH table "${CMAKE_CURRENT_LIST_DIR}/.." "${in}")
  string(CONCAT text "// Generated from ${table} by formats/rules_header.cmake: edit the table.\n#pragma once\n")
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 key)
    list(GET entry 1 name)
    list(GET entry 2 low)
    list(GET entry 3 high)
    string(JSON type ERROR_VARIABLE error TYPE "${json}" rules ${key} value)
    if(error)
      message(FATAL_ERROR "${in}: rules.${key}.value is missing")
    endif()
    string(JSON value GET "${json}" rules ${key} value)
    if(NOT type STREQUAL "NUMBER" OR NOT value MATCHES "${pattern}" OR value LESS low OR value GREATER high)
      message(FATAL_ERROR "${in}: rules.${key}.value should be a ${kind} from ${low} to ${high}, not ${value}")
    endif()
    string(JSON type ERROR_VARIABLE error TYPE "${json}" rules ${key} description)
    if(error OR NOT type STREQUAL "STRING")
      message(FATAL_ERROR "${in}: rules.${key}.description should be text")
    endif()
    string(JSON description GET "${json}" rules ${key} description)
    # One line of a // comment: no line break, no backslash to join the next line to it.
    string(REGEX REPLACE "[\r\n\\]+" " " description "${description}")
    string(APPEND text "\n// ${description}\nconstexpr ${ctype} ${name} = ${value};\n")
  endforeach()
  file(WRITE "${out}.new" "${text}")
  file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${out}.new")
endfunction()
