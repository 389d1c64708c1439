# A real configure of this tree in which the frei0r header cannot be found:
# its search is pointed at an empty folder. The configure must say
# the part is missing and the tests must fail on it; a build without it on
# purpose passes, and only what it names is let through. Configure only, in
# WORK_DIR (removed first).
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -P MissingPartTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/no-headers)
set(build ${WORK_DIR}/build)
set(failures "")

macro(fail what)
  string(APPEND failures "${what}\n")
endmacro()

# Configures with ORNAVEL_WITHOUT = without, then runs the test that checks
# the parts. summary: a regular expression the configure output must match;
# passes: whether the parts test must pass; named / unnamed: text its output
# must hold / must not hold.
function(check_parts without summary passes named unnamed)
  string(REPLACE ";" "," shown "${without}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
      -DFREI0R_INCLUDE_DIR=${WORK_DIR}/no-headers
      "-DORNAVEL_WITHOUT=${without}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("WITHOUT=${shown}: the configure failed instead of reporting the part:\n${output}")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  if(NOT output MATCHES "${summary}")
    fail("WITHOUT=${shown}: the configure did not say \"${summary}\":\n${output}")
  endif()
  execute_process(
    COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^ornavel_every_part_present$" --output-on-failure
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(passes AND NOT status EQUAL 0)
    fail("WITHOUT=${shown}: the parts test failed:\n${output}")
  elseif(NOT passes AND status EQUAL 0)
    fail("WITHOUT=${shown}: the parts test passed with a part missing:\n${output}")
  endif()
  foreach(text IN LISTS named)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      fail("WITHOUT=${shown}: the parts test did not name \"${text}\":\n${output}")
    endif()
  endforeach()
  foreach(text IN LISTS unnamed)
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
      fail("WITHOUT=${shown}: the parts test named \"${text}\", which the build is without:\n${output}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The filter and the tests that run it (ffmpeg and melt, GStreamer, Shotcut,
# and the OBS filter built on its code) are missing; nothing else is.
check_parts("" "ornavel: MISSING frei0r \\(frei0r.h not found\\)[^\n]*: the tests fail" FALSE
  "frei0r (frei0r.h not found);host-clients;gstreamer;shotcut;obs" "")
# Without the filter alone, the tests that need it still fail.
check_parts("frei0r" "ornavel: MISSING" FALSE "host-clients;gstreamer;shotcut;obs" "frei0r (frei0r.h")
# Without them all on purpose: said so, and the tests pass.
check_parts("frei0r;host-clients;gstreamer;shotcut;obs;debian-package"
  "ornavel: without frei0r \\(frei0r.h not found\\)[^\n]*, on purpose" TRUE "" "")

# make test WITHOUT=a,b hands the configure the list a;b.
execute_process(COMMAND make -n -C ${SOURCE_DIR} configure-release WITHOUT=frei0r,host-clients
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT output MATCHES "-DORNAVEL_WITHOUT=\"frei0r;host-clients\"")
  fail("make WITHOUT=frei0r,host-clients did not configure without both:\n${output}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "a missing part is reported and fails the tests; WITHOUT lets through what it names")
