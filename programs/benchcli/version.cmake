# Writes OUT with the sources' git describe (GIVEN_VERSION instead when not empty), touching it
# only when the text changes, so that every build records the version it was built from
# without rebuilding more than needed.
if(NOT GIVEN_VERSION STREQUAL "")
  if(NOT GIVEN_VERSION MATCHES "^[A-Za-z0-9.+~:_-]+$")
    message(FATAL_ERROR "BENCH_SOURCE_VERSION '${GIVEN_VERSION}': letters, digits and . + ~ : _ - only")
  endif()
  set(version "${GIVEN_VERSION}")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --tags
    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR version STREQUAL "")
    set(version "unknown")
  endif()
endif()
set(content "extern const char* const BENCH_VERSION;\nconst char* const BENCH_VERSION = \"${version}\";\n")
# Written only when changed, so that what includes it is not rebuilt for nothing.
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
