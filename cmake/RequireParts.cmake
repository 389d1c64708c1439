# Fails when MISSING names a part this build should have and has not (see the
# end of the top-level CMakeLists.txt); run with cmake -P -DMISSING=<part;...>.
if(MISSING)
  list(JOIN MISSING "\n  " text)
  message(FATAL_ERROR "This build lacks parts the tests need:\n  ${text}\n"
    "Run scripts/install-deps, or build without them on purpose (make test WITHOUT=frei0r,host-clients,gstreamer,shotcut,obs,debian-package, as many as are meant).")
endif()
message(STATUS "every part is present")
