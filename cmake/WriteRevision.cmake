# Writes OUTPUT, a header naming the git revision of SOURCE_DIR (with
# "-dirty" when the tree has uncommitted changes), or "unknown" outside a git
# checkout. Always the commit itself, not a tag that names it (--exclude=*).
# Run at every build; the file is rewritten only when the revision
# changes, so that only what includes it is compiled again.
execute_process(
  COMMAND git -C ${SOURCE_DIR} describe --always --dirty --abbrev=12 --exclude=*
  OUTPUT_VARIABLE revision
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status
  ERROR_QUIET)
if(NOT status EQUAL 0 OR revision STREQUAL "")
  set(revision "unknown")
endif()
set(text "// Written at build time: the git revision the build was made from.\n#pragma once\n\n#define ORNAVEL_GIT_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
