# Included by cpack (CPACK_PROJECT_CONFIG_FILE): the Debian package's Depends,
# from dpkg-shlibdeps over ORNAVEL_PACKAGED_BINARIES (the programs and
# modules the package installs, as built) followed by ORNAVEL_PACKAGE_RUNS,
# the programs the package runs. dpkg-shlibdeps reads a debian/control from
# its working folder, ORNAVEL_PACKAGE_DEPENDS_WORK.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(MAKE_DIRECTORY ${ORNAVEL_PACKAGE_DEPENDS_WORK}/debian)
file(WRITE ${ORNAVEL_PACKAGE_DEPENDS_WORK}/debian/control "")
set(ornavel_shlibdeps_args)
foreach(binary IN LISTS ORNAVEL_PACKAGED_BINARIES)
  list(APPEND ornavel_shlibdeps_args -e ${binary})
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O ${ornavel_shlibdeps_args}
  WORKING_DIRECTORY ${ORNAVEL_PACKAGE_DEPENDS_WORK}
  RESULT_VARIABLE ornavel_shlibdeps_status
  OUTPUT_VARIABLE ornavel_shlibdeps_out
  ERROR_VARIABLE ornavel_shlibdeps_err)
if(NOT ornavel_shlibdeps_status EQUAL 0 OR NOT ornavel_shlibdeps_out MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${ornavel_shlibdeps_err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${ORNAVEL_PACKAGE_RUNS}")
