# Writes OUT with the sources' git describe, touching it only when the text changes, so that
# every build records the version it was built from without rebuilding more than needed.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --tags
  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR version STREQUAL "")
  set(version "unknown")
endif()
set(content "extern const char* const BENCH_VERSION;\nconst char* const BENCH_VERSION = \"${version}\";\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
