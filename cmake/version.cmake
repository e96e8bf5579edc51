# The sources' version, the one rule for every build and script that shows it: git describe of
# the checkout at SOURCE_DIR (only when SOURCE_DIR is the top of a git work tree, not a copy
# unpacked inside another one), else "unknown (no git)"; GIVEN_VERSION instead when not empty
# (a build from a copy of the sources, as the Debian package's, told the version of its
# checkout).
#   cmake -DSOURCE_DIR=DIR [-DGIVEN_VERSION=V] -DOUT=FILE -P version.cmake   writes FILE, a C++
#       source defining BENCH_VERSION, touched only when its text changes, so that every build
#       records the version it was built from without rebuilding more than needed
#   cmake -DSOURCE_DIR=DIR -P version.cmake                                   prints the version
if(NOT "${GIVEN_VERSION}" STREQUAL "")
  if(NOT GIVEN_VERSION MATCHES "^[A-Za-z0-9.+~:_-]+$")
    message(FATAL_ERROR "BENCH_SOURCE_VERSION '${GIVEN_VERSION}': letters, digits and . + ~ : _ - only")
  endif()
  set(version "${GIVEN_VERSION}")
else()
  set(version "unknown (no git)")
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
  file(REAL_PATH "${SOURCE_DIR}" source_dir)
  if(result EQUAL 0 AND NOT top STREQUAL "")
    file(REAL_PATH "${top}" top)
  endif()
  if(result EQUAL 0 AND top STREQUAL source_dir)
    execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --tags
      OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
    if(result EQUAL 0 AND NOT described STREQUAL "")
      set(version "${described}")
    endif()
  endif()
endif()
if(NOT DEFINED OUT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
  return()
endif()
set(content "extern const char* const BENCH_VERSION;\nconst char* const BENCH_VERSION = \"${version}\";\n")
# Written only when changed, so that what includes it is not rebuilt for nothing.
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
