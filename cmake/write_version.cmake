# Writes the version header: the project version and, when the source tree is a git checkout,
# its revision (with "-dirty" for uncommitted changes). Run at every build; the header is
# rewritten only when its text changes, so nothing rebuilds without need.
set(revision "")
if(EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=10
                  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(revision "")
  endif()
endif()
set(text "// Generated at build time; do not edit.\n#pragma once\n")
string(APPEND text "#define SKYRELAY_PROJECT_VERSION \"${VERSION}\"\n")
string(APPEND text "#define SKYRELAY_GIT_REVISION \"${revision}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
